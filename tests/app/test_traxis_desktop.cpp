// SPDX-License-Identifier: GPL-3.0-or-later
// The program under a dark desktop theme: its bars, menus, panes and dialogs keep their own
// classic colours, so every text stays readable. Contrast is measured from the rendered
// pixels: each text is drawn once as it is and once blanked, and the pixels that differ are
// the text over its background.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QStyle>
#include <QTextBrowser>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/starterror.h"
#include "app_fixture.h"
#include "platform/dlgtemplate.h"
#include "platform/helpwin.h"
#include "platform/palette.h"
#include "platform/scaling.h"

namespace {

double Channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(QRgb c)
{
    return 0.2126 * Channel(qRed(c)) + 0.7152 * Channel(qGreen(c)) + 0.0722 * Channel(qBlue(c));
}

double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark theme as a desktop gives it: light text on dark grey, dark fields.
QPalette DarkDesktopPalette()
{
    QPalette p;
    const QColor window(53, 53, 53), text(238, 238, 236), base(45, 45, 45);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Window, window);
        p.setColor(g, QPalette::Button, window);
        p.setColor(g, QPalette::Base, base);
        p.setColor(g, QPalette::WindowText, text);
        p.setColor(g, QPalette::ButtonText, text);
        p.setColor(g, QPalette::Text, text);
        p.setColor(g, QPalette::Light, QColor(70, 70, 70));
        p.setColor(g, QPalette::Dark, QColor(30, 30, 30));
        p.setColor(g, QPalette::Highlight, QColor(21, 83, 158));
    }
    return p;
}

struct TextContrast {
    int textPixels = 0;
    double best = 0; // contrast of the glyph pixels' cores against what lies behind them
};

// Renders the part of `top` that `w` covers, with its text and with `blank` applied, and
// measures the pixels that the text changes.
TextContrast MeasureText(QWidget *top, QWidget *w, const std::function<void()> &blank,
                         const std::function<void()> &restore)
{
    const QRect area(w->mapTo(top, QPoint(0, 0)), w->size());
    const QImage with = top->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    blank();
    const QImage without = top->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    restore();
    TextContrast m;
    if (with.size() != without.size())
        return m;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            const QRgb a = with.pixel(x, y), b = without.pixel(x, y);
            if (a == b)
                continue;
            ++m.textPixels;
            m.best = std::max(m.best, Contrast(a, b));
        }
    return m;
}

// Every enabled, visible text of `top` outside the MDI area (the views draw in colours of
// their own): labels, buttons, list fields, edit boxes. Returns "name: contrast" for each
// text below 4.5:1 or not drawn at all; `count` is the number of texts looked at.
QStringList PoorTexts(QWidget *top, int &count)
{
    QStringList poor;
    auto check = [&](QWidget *w, const QString &text, const std::function<void()> &blank,
                     const std::function<void()> &restore) {
        ++count;
        const TextContrast m = MeasureText(top, w, blank, restore);
        if (m.textPixels == 0 || m.best < 4.5)
            poor << QStringLiteral("%1 \"%2\": %3 (%4 px)")
                        .arg(QString::fromLatin1(w->metaObject()->className()), text)
                        .arg(m.best, 0, 'f', 2)
                        .arg(m.textPixels);
    };
    for (QWidget *w : top->findChildren<QWidget *>()) {
        if (!w->isVisible() || !w->isEnabled() || w->visibleRegion().isEmpty())
            continue;
        bool inViews = false;
        for (QWidget *p = w; p && p != top; p = p->parentWidget())
            inViews = inViews || p->inherits("QMdiArea");
        if (inViews)
            continue;
        if (auto *l = qobject_cast<QLabel *>(w); l && !l->text().trimmed().isEmpty()) {
            const QString t = l->text();
            check(l, t, [l] { l->setText(QString()); }, [l, t] { l->setText(t); });
        } else if (auto *b = qobject_cast<QAbstractButton *>(w); b && !b->text().trimmed().isEmpty()) {
            const QString t = b->text();
            check(b, t, [b] { b->setText(QString()); }, [b, t] { b->setText(t); });
        } else if (auto *c = qobject_cast<QComboBox *>(w); c && !c->currentText().trimmed().isEmpty()) {
            const QString t = c->currentText();
            const int i = c->currentIndex();
            check(c, t, [c, i] { c->setItemText(i, QString()); }, [c, i, t] { c->setItemText(i, t); });
        } else if (auto *e = qobject_cast<QLineEdit *>(w); e && !e->text().trimmed().isEmpty()) {
            const QString t = e->text();
            check(e, t, [e] { e->setText(QString()); }, [e, t] { e->setText(t); });
        }
    }
    return poor;
}

class DarkDesktopTest : public AppTest {
protected:
    void SetUp() override
    {
        saved_ = QApplication::palette();
        QApplication::setPalette(DarkDesktopPalette());
        AppTest::SetUp();
        frame->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        AppTest::TearDown();
        QApplication::setPalette(saved_);
    }

private:
    QPalette saved_;
};

// The program's main window after its first sweep, taken by the program itself on the
// offscreen platform with `env` added to the environment; null with `error` set on failure.
QImage ProgramScreenshot(const std::vector<std::pair<const char *, const char *>> &env, std::string &error)
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        error = "no temporary folder";
        return {};
    }
    const QString shot = dir.filePath(QStringLiteral("shot.png"));
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const auto &[name, value] : env)
        e.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(TRAXIS_BIN_DIR "/traxis"), {QStringLiteral("--screenshot"), shot});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        error = "status " + std::to_string(p.exitCode()) + ": " + p.readAllStandardError().toStdString();
        return {};
    }
    QImage image = QImage(shot).convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        error = "no picture written";
    return image;
}

// The top left corner of the scope graticule in a screenshot: the first row holding a run
// of at least `run` black pixels, and where that run starts.
QPoint GraticuleCorner(const QImage &image, int run)
{
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width();) {
            int end = x;
            while (end < image.width() && image.pixel(end, y) == black)
                ++end;
            if (end - x >= run)
                return {x, y};
            x = std::max(end, x + 1);
        }
    return {-1, -1};
}

} // namespace

TEST_F(DarkDesktopTest, BarsPanesAndMenusKeepReadableTexts)
{
    ASSERT_TRUE(RunUntilSweepComplete());
    QCoreApplication::processEvents();
    int count = 0;
    const QStringList poor = PoorTexts(frame, count);
    EXPECT_TRUE(poor.isEmpty()) << poor.join(QStringLiteral("\n")).toStdString();
    EXPECT_GE(count, 20); // both bars and the status panes were found and measured

    // The menu titles, against the bar blanked of every title.
    QMenuBar *menus = frame->menuBar();
    ASSERT_NE(menus, nullptr);
    QStringList titles;
    for (QAction *a : menus->actions())
        titles << a->text();
    const TextContrast m = MeasureText(
        frame, menus,
        [&] {
            for (QAction *a : menus->actions())
                a->setText(QString());
        },
        [&] {
            for (int i = 0; i < titles.size(); ++i)
                menus->actions()[i]->setText(titles[i]);
        });
    EXPECT_GT(m.textPixels, 0);
    EXPECT_GE(m.best, 4.5);

    // The title of the scope window, drawn by the style from the palette.
    QMdiSubWindow *child = frame->findChild<QMdiSubWindow *>();
    ASSERT_NE(child, nullptr);
    const QString title = child->windowTitle();
    const TextContrast t = MeasureText(
        frame, child, [&] { child->setWindowTitle(QStringLiteral(" ")); }, [&] { child->setWindowTitle(title); });
    EXPECT_GT(t.textPixels, 0);
    EXPECT_GE(t.best, 4.5);
}

TEST_F(DarkDesktopTest, TheHelpWindowKeepsReadableTexts)
{
    ASSERT_TRUE(frame->RunCommand(ID_HELP_INDEX));
    HelpWindow *help = app->Help();
    ASSERT_NE(help, nullptr);
    help->SearchField()->setText(QStringLiteral("Open CFG"));
    QCoreApplication::processEvents();
    int count = 0;
    const QStringList poor = PoorTexts(help, count);
    EXPECT_TRUE(poor.isEmpty()) << poor.join(QStringLiteral("\n")).toStdString();
    EXPECT_GE(count, 4); // the search row: label, field, two buttons, match count
    EXPECT_EQ(help->Browser()->palette().color(QPalette::Base), QColor(255, 255, 255));
    EXPECT_EQ(help->Browser()->palette().color(QPalette::Text), QColor(0, 0, 0));
}

TEST_F(DarkDesktopTest, DialogsKeepReadableTexts)
{
    for (int command : {int(ID_SETUP_CHANNEL1), int(ID_SETUP_SWEEP), int(ID_APP_ABOUT)}) {
        QStringList poor;
        int count = 0;
        const CDialog::ModalHook previous = CDialog::SetModalHook([&](CDialog &d) {
            QCoreApplication::processEvents();
            poor = PoorTexts(&d, count);
        });
        ASSERT_TRUE(frame->RunCommand(command));
        CDialog::SetModalHook(previous);
        EXPECT_TRUE(poor.isEmpty()) << command << "\n" << poor.join(QStringLiteral("\n")).toStdString();
        EXPECT_GE(count, 2) << command;
    }
}

TEST_F(DarkDesktopTest, TheApplicationTakesTheClassicPalette)
{
    const QPalette p = QApplication::palette();
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Window), QColor(192, 192, 192));
    EXPECT_EQ(p.color(QPalette::Active, QPalette::WindowText), QColor(0, 0, 0));
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::ButtonText), QColor(0, 0, 0));
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Base), QColor(255, 255, 255));
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
}

TEST(StartupError, ShownInABoxAsWellAsOnStderr)
{
    MessageBoxRecorder boxes;
    ReportStartupError("driver library /x.so has no export DVRCONFIG");
    ASSERT_EQ(boxes.records.size(), 1u);
    EXPECT_TRUE(boxes.records[0].text.contains(QStringLiteral("has no export DVRCONFIG")));
    EXPECT_EQ(boxes.records[0].flags & 0xF0u, unsigned(MB_ICONSTOP));
}

// The program itself, with a driver that is not there: where no box can be shown (no
// display, or a display nobody can reach) it still ends at once with its one line.
TEST(StartupError, TheProgramEndsWithItsMessageWhereNoBoxCanShow)
{
    struct Case {
        const char *display;
    };
    for (const Case c : {Case{nullptr}, Case{":59997"}}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DISPLAY"));
        if (c.display)
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TRAXIS_BIN_DIR "/traxis"), {QStringLiteral("--driver"), QStringLiteral("/no/such/driver.so")});
        ASSERT_TRUE(p.waitForFinished(20000)) << (c.display ? c.display : "no display");
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_TRUE(p.readAllStandardError().contains("traxis: cannot load driver library /no/such/driver.so"));
    }
}

// True once process `pid` catches `signal` (its handler is installed), from /proc.
bool CatchesSignal(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1u;
    return false;
}

// A stop signal ends the window program from its event loop, as Exit does (the record being
// logged is finished first): a normal exit with 128 + the signal's number.
TEST(StopSignals, EndTheWindowProgramFromItsEventLoop)
{
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TRAXIS_BIN_DIR "/traxis"), {QStringLiteral("--run-for-ms"), QStringLiteral("60000")});
        ASSERT_TRUE(p.waitForStarted(20000));
        for (int i = 0; i < 2000 && !CatchesSignal(p.processId(), signal); ++i)
            QThread::msleep(10);
        ASSERT_TRUE(CatchesSignal(p.processId(), signal));
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 128 + signal);
    }
}

TEST(WholeScaleFactors, FractionalRequestsAreRounded)
{
    const std::pair<const char *, const char *> cases[] = {
        {"1.5", "2"}, {"1.25", "1"}, {"1.75", "2"}, {"2", "2"}, {"0.5", "1"}, {"3.0", "3"},
        {"", ""}, {"big", "big"}, {"-1", "-1"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(WholeScaleFactor(in), QByteArray(out)) << in;
}

// The program itself at a fractional scale factor: every vertical stroke of the channel 2
// square wave (one logical pixel wide) comes out equally wide in the window's pixels.
TEST(WholeScaleFactors, TracesStayEvenAtFractionalScales)
{
    for (const char *factor : {"1.25", "1.5"}) {
        std::string error;
        const QImage image = ProgramScreenshot({{"QT_SCALE_FACTOR", factor}}, error);
        ASSERT_FALSE(image.isNull()) << factor << ": " << error;
        // Red pixels that belong to a tall vertical stroke, then the widths of those strokes.
        const QRgb red = qRgb(255, 0, 0);
        const int w = image.width(), h = image.height();
        std::vector<char> tall(static_cast<size_t>(w) * h, 0);
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h;) {
                int end = y;
                while (end < h && image.pixel(x, end) == red)
                    ++end;
                for (int k = y; end - y >= 12 && k < end; ++k)
                    tall[static_cast<size_t>(k) * w + x] = 1;
                y = std::max(end, y + 1);
            }
        std::map<int, int> widths; // stroke width -> rows seen with it
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w;) {
                int end = x;
                while (end < w && tall[static_cast<size_t>(y) * w + end])
                    ++end;
                if (end > x)
                    ++widths[end - x];
                x = std::max(end, x + 1);
            }
        ASSERT_FALSE(widths.empty()) << factor;
        EXPECT_EQ(widths.size(), 1u) << factor << ": strokes of " << widths.begin()->first << " and "
                                     << widths.rbegin()->first << " pixels";
    }
}

// A desktop that scales by its font resolution (QT_FONT_DPI as the X resource Xft.dpi gives
// it): at 150 % the program shows as at 200 %, at 125 % as at 100 % with larger texts in the
// bars and dialogs only. Either way the scope view draws the same pixels as at the whole
// factor: its texts keep their size and fit the places laid out for them. Compared from the
// graticule's top left corner down (the clock above it may tick between the two runs).
TEST(WholeScaleFactors, AFontResolutionScaleShowsTheViewsAsTheWholeFactorDoes)
{
    struct Case {
        const char *dpi;
        std::vector<std::pair<const char *, const char *>> whole;
        int ratio;
        bool wholeWindow; // the bars, menus and title bars the same too
    };
    const Case cases[] = {
        {"144", {{"QT_SCALE_FACTOR", "2"}}, 2, true},
        {"120", {{"QT_FONT_DPI", "96"}}, 1, false},
    };
    for (const Case &c : cases) {
        std::string error;
        const QImage scaled = ProgramScreenshot({{"QT_FONT_DPI", c.dpi}}, error);
        ASSERT_FALSE(scaled.isNull()) << c.dpi << " dpi: " << error;
        const QImage whole = ProgramScreenshot(c.whole, error);
        ASSERT_FALSE(whole.isNull()) << c.dpi << " dpi, whole factor: " << error;
        const QPoint a = GraticuleCorner(scaled, 250 * c.ratio), b = GraticuleCorner(whole, 250 * c.ratio);
        ASSERT_GE(a.y(), 0) << c.dpi << " dpi: no graticule";
        ASSERT_GE(b.y(), 0) << c.dpi << " dpi, whole factor: no graticule";
        // The view from its left edge, the graticule and the readout table below it.
        const int left = 60 * c.ratio, width = 700 * c.ratio, height = 400 * c.ratio;
        int compared = 0, differing = 0;
        for (int dy = 0; dy < height; ++dy)
            for (int dx = -left; dx < width - left; ++dx) {
                const QPoint p = a + QPoint(dx, dy), q = b + QPoint(dx, dy);
                if (!scaled.rect().contains(p) || !whole.rect().contains(q))
                    continue;
                ++compared;
                differing += scaled.pixel(p) != whole.pixel(q);
            }
        EXPECT_GT(compared, 200 * c.ratio * 200 * c.ratio) << c.dpi << " dpi";
        EXPECT_EQ(differing, 0) << c.dpi << " dpi: " << differing << " of " << compared << " pixels differ";
        if (!c.wholeWindow)
            continue;
        // Above the line of the clock: menus, bars, the view's title bar and first text.
        ASSERT_EQ(scaled.size(), whole.size()) << c.dpi << " dpi";
        int rowsDiffering = 0;
        for (int y = 0; y < a.y() - 40 * c.ratio; ++y)
            for (int x = 0; x < scaled.width(); ++x)
                if (scaled.pixel(x, y) != whole.pixel(x, y)) {
                    ++rowsDiffering;
                    break;
                }
        EXPECT_EQ(rowsDiffering, 0) << c.dpi << " dpi";
    }
}
