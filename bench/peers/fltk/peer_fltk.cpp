// The same window with FLTK 1.3.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include "peer_common.h"

namespace {

class MainWindow : public Fl_Window {
public:
    // FLTK positions a window by its client area, so the frame's left and top are added: with a
    // left edge of 5, x = 100 becomes 105. The caption is only pointed to and must outlive the
    // window.
    MainWindow(const peer::Placement& p, const char* caption)
        : Fl_Window(p.x + p.frame.left, p.y + p.frame.top, p.client_width, p.client_height, peer::kTitle),
          m_caption(caption) {
        resizable(this);  // like the others, and so the window manager frames it the same way
    }

    void draw() override {
        fl_color(FL_WHITE);
        fl_rectf(0, 0, w(), h());
        fl_color(FL_BLACK);
        fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
        fl_draw(peer::kGreeting, 0, 0, w(), h(), FL_ALIGN_CENTER);
        // This form of fl_draw() takes the baseline, which lies fl_height() - fl_descent() below
        // the top. Both depend on the font set above.
        fl_draw(peer::kBanner, peer::kBannerX, peer::kBannerTop + fl_height() - fl_descent());
        fl_xyline(peer::kRuleFirst, peer::kRuleY, peer::kRuleLast);
    }

    int handle(int event) override {
        if (event == FL_PUSH && Fl::event_button() == FL_LEFT_MOUSE) {
            // The title applies to the next box only, so it is set on each press. fl_message()
            // then returns once the box is dismissed.
            fl_message_title(m_caption);
            fl_message("%s", peer::kBoxText);
            return 1;
        }
        return Fl_Window::handle(event);
    }

private:
    const char* m_caption;
};

}  // namespace

int main(int, char** argv) {
    fl_close = "OK";  // the one button of fl_message()
    MainWindow window(peer::placement(), peer::executable_name(argv[0]));
    window.show();
    return Fl::run();
}
