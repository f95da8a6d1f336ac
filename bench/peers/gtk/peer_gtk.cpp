// The same window with GTK 3.
#include <gtk/gtk.h>

#include "peer_common.h"

namespace {

// Pango places a layout by its top-left corner, so y is the top of the text and needs no ascent
// added.
void show_text(cairo_t* cr, PangoLayout* layout, int x, int y) {
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
}

gboolean on_draw(GtkWidget* area, cairo_t* cr, gpointer) {
    const int width = gtk_widget_get_allocated_width(area);
    const int height = gtk_widget_get_allocated_height(area);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);

    PangoLayout* layout = gtk_widget_create_pango_layout(area, peer::kGreeting);
    int text_width = 0;
    int text_height = 0;
    pango_layout_get_pixel_size(layout, &text_width, &text_height);
    // Centred by measured size: a text 120 wide in an area of 400 starts at 140.
    show_text(cr, layout, (width - text_width) / 2, (height - text_height) / 2);
    pango_layout_set_text(layout, peer::kBanner, -1);
    show_text(cr, layout, peer::kBannerX, peer::kBannerTop);
    g_object_unref(layout);

    // A filled pixel row rather than a stroke, which cairo would spread over two rows.
    cairo_rectangle(cr, peer::kRuleFirst, peer::kRuleY, peer::kRuleLast - peer::kRuleFirst + 1, 1);
    // Both end columns count: 259 - 25 + 1 makes the row 235 pixels wide.
    cairo_fill(cr);
    return TRUE;
}

gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer window) {
    // GTK reports a double click as an extra event of its own type. Testing the type leaves one
    // box per real press.
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(window), GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_OK,
                                            "%s", peer::kBoxText);
    gtk_window_set_title(GTK_WINDOW(box), g_get_prgname());
    // Runs a nested main loop until the user responds, during which the main window can still
    // repaint. It does not destroy the dialog, so that follows.
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const peer::Placement p = peer::placement();

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), peer::kTitle);
    gtk_window_move(GTK_WINDOW(window), p.x, p.y);  // the frame's corner, under north-west gravity
    // The manager's frame is not part of this size, which is why placement() has already
    // subtracted it.
    gtk_window_set_default_size(GTK_WINDOW(window), p.client_width, p.client_height);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* area = gtk_drawing_area_new();
    // A drawing area does not ask for button presses by default, and on_press() would not be
    // called without this.
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(area, "draw", G_CALLBACK(on_draw), nullptr);
    // The window travels as user data, so on_press() can make it the dialog's parent.
    g_signal_connect(area, "button-press-event", G_CALLBACK(on_press), window);
    gtk_container_add(GTK_CONTAINER(window), area);

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
