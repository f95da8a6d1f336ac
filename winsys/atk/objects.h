#pragma once

// The accessible objects the plug-in shows: ATK objects (GObject types) for the application, its
// windows, their labels and a box's button, each read from the node that owns it.

#include <atk/atk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vexmor_atk {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

enum class Kind { Application, Window, Label, Button };

// One accessible object as the program describes it, and the ATK object that shows it. The node
// owns a reference to the ATK object; a client may hold the object longer, and once its node is
// gone it says it is defunct.
class Node {
public:
    Node(Kind kind, AtkRole role, Node* parent);
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    AtkObject* object() const { return m_object; }
    Kind kind() const { return m_kind; }
    Node* parent() const { return m_parent; }
    int index_in_parent() const;
    // The window this node is part of (itself for a window); null for the application.
    const Node* window() const;

    std::vector<std::unique_ptr<Node>> children;
    std::string text;  // a label's
    Rect extents;      // on the screen
    bool active = false;
    bool modal = false;
    bool enabled = true;
    bool focused = false;
    bool is_default = false;
    std::function<void()> click;  // a button's action

private:
    Kind m_kind;
    Node* m_parent;
    AtkObject* m_object;
};

}  // namespace vexmor_atk
