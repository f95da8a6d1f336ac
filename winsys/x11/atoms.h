#pragma once

// The atoms the backend speaks, all interned with one request.

#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace winsys::x11 {

enum class AtomName {
    WmProtocols,
    WmDeleteWindow,
    WmState,
    Utf8String,
    NetWmName,
    NetWmIconName,
    NetWmPid,
    NetWmPing,
    NetWmState,
    NetWmStateMaximizedVert,
    NetWmStateMaximizedHorz,
    NetWmStateHidden,
    NetWmStateModal,
    NetWmStateSkipTaskbar,
    NetWmStateSkipPager,
    NetWmUserTime,
    NetWmWindowType,
    NetWmWindowTypeNormal,
    NetWmWindowTypeDialog,
    NetFrameExtents,
    NetRequestFrameExtents,
    NetSupportingWmCheck,
    NetSupported,
    NetActiveWindow,
    MotifWmHints,
    WmClientLeader,
    NetStartupId,
    NetStartupInfoBegin,
    NetStartupInfo,
    VexmorFrameExtents,
    Count
};

inline constexpr std::array<std::pair<AtomName, const char*>, static_cast<std::size_t>(AtomName::Count)> kAtomNames{{
    {AtomName::WmProtocols, "WM_PROTOCOLS"},
    {AtomName::WmDeleteWindow, "WM_DELETE_WINDOW"},
    {AtomName::WmState, "WM_STATE"},
    {AtomName::Utf8String, "UTF8_STRING"},
    {AtomName::NetWmName, "_NET_WM_NAME"},
    {AtomName::NetWmIconName, "_NET_WM_ICON_NAME"},
    {AtomName::NetWmPid, "_NET_WM_PID"},
    {AtomName::NetWmPing, "_NET_WM_PING"},
    {AtomName::NetWmState, "_NET_WM_STATE"},
    {AtomName::NetWmStateMaximizedVert, "_NET_WM_STATE_MAXIMIZED_VERT"},
    {AtomName::NetWmStateMaximizedHorz, "_NET_WM_STATE_MAXIMIZED_HORZ"},
    {AtomName::NetWmStateHidden, "_NET_WM_STATE_HIDDEN"},
    {AtomName::NetWmStateModal, "_NET_WM_STATE_MODAL"},
    {AtomName::NetWmStateSkipTaskbar, "_NET_WM_STATE_SKIP_TASKBAR"},
    {AtomName::NetWmStateSkipPager, "_NET_WM_STATE_SKIP_PAGER"},
    {AtomName::NetWmUserTime, "_NET_WM_USER_TIME"},
    {AtomName::NetWmWindowType, "_NET_WM_WINDOW_TYPE"},
    {AtomName::NetWmWindowTypeNormal, "_NET_WM_WINDOW_TYPE_NORMAL"},
    {AtomName::NetWmWindowTypeDialog, "_NET_WM_WINDOW_TYPE_DIALOG"},
    {AtomName::NetFrameExtents, "_NET_FRAME_EXTENTS"},
    {AtomName::NetRequestFrameExtents, "_NET_REQUEST_FRAME_EXTENTS"},
    {AtomName::NetSupportingWmCheck, "_NET_SUPPORTING_WM_CHECK"},
    {AtomName::NetSupported, "_NET_SUPPORTED"},
    {AtomName::NetActiveWindow, "_NET_ACTIVE_WINDOW"},
    {AtomName::MotifWmHints, "_MOTIF_WM_HINTS"},
    {AtomName::WmClientLeader, "WM_CLIENT_LEADER"},
    {AtomName::NetStartupId, "_NET_STARTUP_ID"},
    {AtomName::NetStartupInfoBegin, "_NET_STARTUP_INFO_BEGIN"},
    {AtomName::NetStartupInfo, "_NET_STARTUP_INFO"},
    {AtomName::VexmorFrameExtents, "_VEXMOR_FRAME_EXTENTS"},
}};

constexpr bool atom_names_in_order() {
    for (std::size_t i = 0; i < kAtomNames.size(); ++i) {
        if (kAtomNames[i].first != static_cast<AtomName>(i)) return false;
    }
    return true;
}
static_assert(atom_names_in_order(), "kAtomNames must list the atoms in the order of AtomName");

class Atoms {
public:
    explicit Atoms(Display* display) {
        std::array<char*, kAtomNames.size()> names{};
        // Xlib's prototype predates const; it only reads the names.
        std::ranges::transform(kAtomNames, names.begin(),
                               [](const auto& entry) { return const_cast<char*>(entry.second); });
        XInternAtoms(display, names.data(), static_cast<int>(names.size()), False, m_atoms.data());
    }

    Atom operator[](AtomName name) const { return m_atoms[static_cast<std::size_t>(name)]; }

private:
    std::array<Atom, kAtomNames.size()> m_atoms{};
};

}  // namespace winsys::x11
