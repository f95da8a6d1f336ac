#include "winsys/x11/shm_segment.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include "winsys/x11/error_handlers.h"

namespace winsys::x11 {

SharedSegment::~SharedSegment() {
    if (m_attached) XShmDetach(m_display, &m_info);  // after the puts before it, in the server's order
    if (m_info.shmaddr) shmdt(m_info.shmaddr);      // the server's attachment keeps it while it reads
}

SharedSegment::Outcome SharedSegment::attach(std::size_t bytes) {
    m_info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (m_info.shmid < 0) return Outcome::NoMemory;
    void* address = shmat(m_info.shmid, nullptr, 0);
    Outcome outcome = Outcome::NoMemory;
    if (address != reinterpret_cast<void*>(-1)) {
        m_info.shmaddr = static_cast<char*>(address);
        m_info.readOnly = False;
        m_bytes = bytes;
        ErrorTrap trap(m_display);  // a remote server, for one, refuses the segment
        XShmAttach(m_display, &m_info);
        m_attached = !trap.failed();
        outcome = m_attached ? Outcome::Attached : Outcome::Refused;
    }
    // Once both sides are attached (or failed to), the segment goes away with its last user.
    shmctl(m_info.shmid, IPC_RMID, nullptr);
    return outcome;
}

void SharedSegment::release_after(std::size_t bytes) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t kept = (bytes + page - 1) / page * page;
    if (kept < m_bytes) madvise(m_info.shmaddr + kept, m_bytes - kept, MADV_REMOVE);
}

}  // namespace winsys::x11
