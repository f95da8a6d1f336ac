// The same window with Qt 5 Widgets.
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "peer_common.h"

namespace {

class MainWindow : public QWidget {
public:
    MainWindow() { setWindowTitle(peer::kTitle); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(Qt::black);
        painter.drawText(rect(), Qt::AlignCenter, peer::kGreeting);
        // drawText() with a point takes the baseline, so the ascent is added to bring the top of
        // the text to kBannerTop.
        painter.drawText(peer::kBannerX, peer::kBannerTop + fontMetrics().ascent(), peer::kBanner);
        painter.drawLine(peer::kRuleFirst, peer::kRuleY, peer::kRuleLast, peer::kRuleY);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        // The application name falls back to the executable's name, as none is set.
        QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), peer::kBoxText, QMessageBox::Ok,
                        this);
        // Blocks in a nested event loop until the box is dismissed, so the box can live on the
        // stack.
        box.exec();
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const peer::Placement p = peer::placement();
    MainWindow window;
    window.move(p.x, p.y);  // the frame's corner
    // Unlike move(), resize() leaves the frame out, hence the client size.
    window.resize(p.client_width, p.client_height);
    window.show();
    return app.exec();
}
