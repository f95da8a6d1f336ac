// The clipboard's answers on a real server, to a second client that asks for the selection: the
// text in each encoding, the targets it offers, MULTIPLE and refusals. Needs $DISPLAY.

// Before Xlib, whose macros (None, Bool, ...) would rename what GoogleTest declares.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "winsys/x11/clipboard.h"
#include "winsys/x11/visual.h"
#include "winsys/x11/error_handlers.h"
#include "winsys/x11/properties.h"
#include "test_connection.h"

namespace winsys::x11 {
namespace {

struct Property {
    std::string type;
    int format = 0;
    std::string bytes;
};

// The program's side, a connection with its clipboard, and another client that pastes.
class ClipboardTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        m_connection = open_test_connection(error);
        ASSERT_NE(m_connection, nullptr) << error;
        m_clipboard = std::make_unique<Clipboard>(*m_connection);
        m_paster.reset(XOpenDisplay(nullptr));
        ASSERT_NE(m_paster, nullptr);
        m_paster_window = WindowOwner(paster(), XCreateSimpleWindow(paster(), DefaultRootWindow(paster()), 0, 0, 1,
                                                                    1, 0, 0, 0));
    }

    Display* paster() const { return m_paster.get(); }
    Atom atom(const char* name) const { return XInternAtom(paster(), name, False); }
    std::string name_of(Atom a) const {
        const std::unique_ptr<char, int (*)(void*)> name(XGetAtomName(paster(), a), XFree);
        return name ? name.get() : "";
    }

    // The other client converts CLIPBOARD to the target into the property; the program answers.
    // Returns the property the answer names (None for a refusal).
    Atom convert(Atom target, Atom property) {
        XConvertSelection(paster(), atom("CLIPBOARD"), target, property, m_paster_window.get(), CurrentTime);
        XSync(paster(), False);  // the request is with the program now
        Display* program = m_connection->display();
        XSync(program, False);
        while (XPending(program) > 0) {
            XEvent event;
            XNextEvent(program, &event);
            m_clipboard->handle(event);
        }
        XEvent reply;
        XIfEvent(
            paster(), &reply, [](Display*, XEvent* e, XPointer) { return e->type == SelectionNotify ? True : False; },
            nullptr);
        EXPECT_EQ(reply.xselection.target, target);
        return reply.xselection.property;
    }

    Property read(Atom property) const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(paster(), m_paster_window.get(), property, 0, 4096, True, AnyPropertyType, &type, &format,
                           &count, &remaining, &data);
        const std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
        const std::size_t size = format == 32 ? count * sizeof(long) : count * static_cast<std::size_t>(format / 8);
        return {type == None ? "" : name_of(type), format, data ? std::string(reinterpret_cast<char*>(data), size) : ""};
    }

    std::vector<std::string> atom_names(const std::vector<unsigned long>& atoms) const {
        std::vector<std::string> names;
        for (const unsigned long a : atoms) names.push_back(a == None ? "None" : name_of(a));
        return names;
    }

    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<Clipboard> m_clipboard;
    std::unique_ptr<Display, DisplayCloser> m_paster;
    WindowOwner m_paster_window;
};

TEST_F(ClipboardTest, HandsOverTheTextInTheEncodingEachTargetAsksFor) {
    const struct {
        const char* target;
        std::string text;  // Windows-1252
        const char* type;
        std::string bytes;
    } cases[] = {
        {"UTF8_STRING", "Gr\xFC\xDF \x80 5\n", "UTF8_STRING", "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC 5\n"},
        {"STRING", "Gr\xFC\xDF \x80 5\n", "STRING", "Gr\xFC\xDF ? 5\n"},
        // TEXT in Latin-1 where that holds all of it, and otherwise in UTF-8, the type telling which.
        {"TEXT", "Gr\xFC\xDF""e\n", "STRING", "Gr\xFC\xDF""e\n"},
        {"TEXT", "Gr\xFC\xDF \x80 5\n", "UTF8_STRING", "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC 5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " of " + c.text);
        m_clipboard->set_text(c.text);
        const Atom property = atom("PASTED");
        ASSERT_EQ(convert(atom(c.target), property), property);
        const Property pasted = read(property);
        EXPECT_EQ(pasted.type, c.type);
        EXPECT_EQ(pasted.format, 8);
        EXPECT_EQ(pasted.bytes, c.bytes);
    }
}

TEST_F(ClipboardTest, OffersItsTargetsAndRefusesOthers) {
    m_clipboard->set_text("text");
    const Atom property = atom("PASTED");
    ASSERT_EQ(convert(atom("TARGETS"), property), property);
    const Property targets = read(property);
    EXPECT_EQ(targets.type, "ATOM");
    std::vector<unsigned long> listed(targets.bytes.size() / sizeof(long));
    std::memcpy(listed.data(), targets.bytes.data(), listed.size() * sizeof(long));
    const std::vector<std::string> names = atom_names(listed);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"TARGETS", "MULTIPLE", "TIMESTAMP", "UTF8_STRING", "STRING", "TEXT"}));

    EXPECT_EQ(convert(atom("image/png"), property), static_cast<Atom>(None));
    EXPECT_EQ(read(property).type, "") << "a refusal writes nothing";
}

TEST_F(ClipboardTest, ConvertsEachPairOfMultipleAndMarksTheOnesItRefuses) {
    m_clipboard->set_text("caf\xE9");
    const std::vector<unsigned long> pairs{atom("UTF8_STRING"), atom("FIRST"), atom("image/png"), atom("SECOND"),
                                           atom("STRING"), atom("THIRD")};
    const Atom list = atom("PAIRS");
    write_longs(paster(), m_paster_window.get(), list, atom("ATOM_PAIR"), pairs);
    ASSERT_EQ(convert(atom("MULTIPLE"), list), list);
    EXPECT_EQ(read(atom("FIRST")).bytes, "caf\xC3\xA9");
    EXPECT_EQ(read(atom("SECOND")).type, "");
    EXPECT_EQ(read(atom("THIRD")).bytes, "caf\xE9");
    const Property answered = read(list);
    std::vector<unsigned long> written(answered.bytes.size() / sizeof(long));
    std::memcpy(written.data(), answered.bytes.data(), written.size() * sizeof(long));
    EXPECT_EQ(atom_names(written),
              (std::vector<std::string>{"UTF8_STRING", "FIRST", "image/png", "None", "STRING", "THIRD"}));
}

// Once another client has taken the selection, a request that still reaches the program, sent
// before it knew, is refused.
TEST_F(ClipboardTest, ForgetsTheTextWhenAnotherClientTakesTheSelection) {
    m_clipboard->set_text("old");
    const Window program_window = XGetSelectionOwner(paster(), atom("CLIPBOARD"));
    ASSERT_NE(program_window, static_cast<Window>(None));
    XSetSelectionOwner(paster(), atom("CLIPBOARD"), m_paster_window.get(), CurrentTime);
    XEvent request{};
    request.xselectionrequest.type = SelectionRequest;
    request.xselectionrequest.owner = program_window;
    request.xselectionrequest.requestor = m_paster_window.get();
    request.xselectionrequest.selection = atom("CLIPBOARD");
    request.xselectionrequest.target = atom("UTF8_STRING");
    request.xselectionrequest.property = atom("PASTED");
    request.xselectionrequest.time = CurrentTime;
    XSendEvent(paster(), program_window, False, NoEventMask, &request);
    XSync(paster(), False);

    Display* program = m_connection->display();
    XSync(program, False);
    std::vector<int> handled;
    while (XPending(program) > 0) {
        XEvent event;
        XNextEvent(program, &event);
        if (m_clipboard->handle(event)) handled.push_back(event.type);
    }
    EXPECT_EQ(handled, (std::vector<int>{SelectionClear, SelectionRequest}));
    XEvent reply;
    XIfEvent(
        paster(), &reply, [](Display*, XEvent* e, XPointer) { return e->type == SelectionNotify ? True : False; },
        nullptr);
    EXPECT_EQ(reply.xselection.property, static_cast<Atom>(None));
    EXPECT_EQ(read(atom("PASTED")).type, "");
}

}  // namespace
}  // namespace winsys::x11
