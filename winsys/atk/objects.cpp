#include "winsys/atk/objects.h"

#include <algorithm>

// The GObject types, in the C form GObject defines them. One base type answers for the tree and
// the states; each role's type adds the interfaces its clients ask of it.

namespace {

using vexmor_atk::Kind;
using vexmor_atk::Node;

struct VexmorAccessible {
    AtkObject parent;
    Node* node;
};
struct VexmorAccessibleClass {
    AtkObjectClass parent_class;
};

struct VexmorWindow {
    VexmorAccessible parent;
};
struct VexmorWindowClass {
    VexmorAccessibleClass parent_class;
};

struct VexmorLabel {
    VexmorAccessible parent;
};
struct VexmorLabelClass {
    VexmorAccessibleClass parent_class;
};

struct VexmorButton {
    VexmorAccessible parent;
};
struct VexmorButtonClass {
    VexmorAccessibleClass parent_class;
};

void component_init(AtkComponentIface* iface);
void window_init(AtkWindowIface* iface);
void text_init(AtkTextIface* iface);
void action_init(AtkActionIface* iface);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
G_DEFINE_TYPE(VexmorAccessible, vexmor_accessible, ATK_TYPE_OBJECT)
G_DEFINE_TYPE_WITH_CODE(VexmorWindow, vexmor_window, vexmor_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_WINDOW, window_init))
G_DEFINE_TYPE_WITH_CODE(VexmorLabel, vexmor_label, vexmor_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, text_init))
G_DEFINE_TYPE_WITH_CODE(VexmorButton, vexmor_button, vexmor_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, action_init))
#pragma GCC diagnostic pop

Node* node_of(gpointer object) {
    return G_TYPE_CHECK_INSTANCE_TYPE(object, vexmor_accessible_get_type())
               ? reinterpret_cast<VexmorAccessible*>(object)->node
               : nullptr;
}

// ---- The base: children, parent's index and states

gint get_n_children(AtkObject* object) {
    const Node* node = node_of(object);
    return node ? static_cast<gint>(node->children.size()) : 0;
}

AtkObject* ref_child(AtkObject* object, gint i) {
    const Node* node = node_of(object);
    if (!node || i < 0 || static_cast<std::size_t>(i) >= node->children.size()) return nullptr;
    return ATK_OBJECT(g_object_ref(node->children[static_cast<std::size_t>(i)]->object()));
}

gint get_index_in_parent(AtkObject* object) {
    const Node* node = node_of(object);
    return node ? node->index_in_parent() : -1;
}

AtkStateSet* ref_state_set(AtkObject* object) {
    AtkStateSet* set = atk_state_set_new();
    const Node* node = node_of(object);
    if (!node) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    const auto add = [set](bool on, AtkStateType state) {
        if (on) atk_state_set_add_state(set, state);
    };
    if (node->kind() == Kind::Application) return set;
    const Node* window = node->window();
    add(true, ATK_STATE_VISIBLE);
    add(true, ATK_STATE_SHOWING);
    add(window->enabled, ATK_STATE_ENABLED);
    add(window->enabled, ATK_STATE_SENSITIVE);
    switch (node->kind()) {
        case Kind::Window:
            add(node->active, ATK_STATE_ACTIVE);
            add(node->modal, ATK_STATE_MODAL);
            break;
        case Kind::Button:
            add(true, ATK_STATE_FOCUSABLE);
            add(node->focused, ATK_STATE_FOCUSED);
            add(node->is_default, ATK_STATE_DEFAULT);
            break;
        case Kind::Label:
        case Kind::Application: break;
    }
    return set;
}

void vexmor_accessible_class_init(VexmorAccessibleClass* klass) {
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_n_children = get_n_children;
    atk->ref_child = ref_child;
    atk->get_index_in_parent = get_index_in_parent;
    atk->ref_state_set = ref_state_set;
}

void vexmor_accessible_init(VexmorAccessible* self) { self->node = nullptr; }

// ---- AtkComponent: extents on the screen, in the window or in the parent

void get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords) {
    const Node* node = node_of(component);
    vexmor_atk::Rect r = node ? node->extents : vexmor_atk::Rect{};
    const Node* origin = nullptr;
    if (node && coords == ATK_XY_WINDOW) origin = node->window();
    if (node && coords == ATK_XY_PARENT) origin = node->parent();
    if (origin && origin->kind() != Kind::Application && origin != node) {
        r.x -= origin->extents.x;
        r.y -= origin->extents.y;
    }
    if (x) *x = r.x;
    if (y) *y = r.y;
    if (width) *width = r.width;
    if (height) *height = r.height;
}

AtkLayer get_layer(AtkComponent* component) {
    const Node* node = node_of(component);
    return node && node->kind() == Kind::Window ? ATK_LAYER_WINDOW : ATK_LAYER_WIDGET;
}

void component_init(AtkComponentIface* iface) {
    iface->get_extents = get_extents;
    iface->get_layer = get_layer;
}

// A window has no methods of its own: its interface carries the window signals.
void window_init(AtkWindowIface*) {}

// ---- AtkText: a label's text, in characters

const std::string& text_of(AtkText* text) {
    static const std::string none;
    const Node* node = node_of(text);
    return node ? node->text : none;
}

gint character_count(const std::string& s) { return static_cast<gint>(g_utf8_strlen(s.data(), static_cast<gssize>(s.size()))); }

gchar* get_text(AtkText* text, gint start, gint end) {
    const std::string& s = text_of(text);
    const gint count = character_count(s);
    if (end < 0 || end > count) end = count;
    start = std::clamp(start, 0, end);
    return g_utf8_substring(s.c_str(), start, end);
}

gint get_character_count(AtkText* text) { return character_count(text_of(text)); }

gunichar get_character_at_offset(AtkText* text, gint offset) {
    const std::string& s = text_of(text);
    if (offset < 0 || offset >= character_count(s)) return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(s.c_str(), offset));
}

// A label is one line: any unit larger than a character is the whole text.
gchar* get_string_at_offset(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start, gint* end) {
    const gint count = character_count(text_of(text));
    if (offset < 0 || offset > count) {
        *start = *end = 0;
        return g_strdup("");
    }
    if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
        *start = offset;
        *end = std::min(offset + 1, count);
    } else {
        *start = 0;
        *end = count;
    }
    return get_text(text, *start, *end);
}

void text_init(AtkTextIface* iface) {
    iface->get_text = get_text;
    iface->get_character_count = get_character_count;
    iface->get_character_at_offset = get_character_at_offset;
    iface->get_string_at_offset = get_string_at_offset;
}

// ---- AtkAction: a button's one action, "click"

constexpr const char* kClick = "click";

gint get_n_actions(AtkAction*) { return 1; }
const gchar* get_action_name(AtkAction*, gint i) { return i == 0 ? kClick : nullptr; }

gboolean do_action(AtkAction* action, gint i) {
    const Node* node = node_of(action);
    if (!node || i != 0 || !node->click) return FALSE;
    node->click();
    return TRUE;
}

void action_init(AtkActionIface* iface) {
    iface->get_n_actions = get_n_actions;
    iface->get_name = get_action_name;
    iface->get_localized_name = get_action_name;
    iface->do_action = do_action;
}

void vexmor_window_class_init(VexmorWindowClass*) {}
void vexmor_window_init(VexmorWindow*) {}
void vexmor_label_class_init(VexmorLabelClass*) {}
void vexmor_label_init(VexmorLabel*) {}
void vexmor_button_class_init(VexmorButtonClass*) {}
void vexmor_button_init(VexmorButton*) {}


GType type_for(Kind kind) {
    switch (kind) {
        case Kind::Window: return vexmor_window_get_type();
        case Kind::Label: return vexmor_label_get_type();
        case Kind::Button: return vexmor_button_get_type();
        case Kind::Application: break;
    }
    return vexmor_accessible_get_type();
}

}  // namespace

namespace vexmor_atk {

Node::Node(Kind kind, AtkRole role, Node* parent)
    : m_kind(kind), m_parent(parent), m_object(ATK_OBJECT(g_object_new(type_for(kind), nullptr))) {
    reinterpret_cast<VexmorAccessible*>(m_object)->node = this;
    atk_object_set_role(m_object, role);
    if (parent) atk_object_set_parent(m_object, parent->object());
}

Node::~Node() {
    children.clear();
    reinterpret_cast<VexmorAccessible*>(m_object)->node = nullptr;
    g_object_unref(m_object);
}

int Node::index_in_parent() const {
    if (!m_parent) return -1;
    const auto& siblings = m_parent->children;
    const auto it = std::ranges::find_if(siblings, [this](const auto& sibling) { return sibling.get() == this; });
    return it == siblings.end() ? -1 : static_cast<int>(it - siblings.begin());
}

const Node* Node::window() const {
    const Node* n = this;
    while (n && n->m_kind != Kind::Window) n = n->m_parent;
    return n;
}

}  // namespace vexmor_atk
