#include "config/ui/kwSkinKit.h"

#include "config/ui/ImageDataBaseUnit.h"
#include "platform/DesktopCompositing.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QBitmap>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QEnterEvent>
#include <QFont>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QStyleOptionSpinBox>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QThread>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>

namespace hkt::skin {

// ---- fonts and styles --------------------------------------------------------

void InstallFontSubstitutes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QString cjk = QStringLiteral("WenQuanYi Micro Hei");
    QFont::insertSubstitutions(QStringLiteral("Futura Std Medium"), {QStringLiteral("DejaVu Sans"), cjk});
    QFont::insertSubstitutions(QStringLiteral("Myriad Pro"), {QStringLiteral("Liberation Sans"), cjk});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("DejaVu Sans"), cjk});
    QFont::insertSubstitutions(QStringLiteral("Verdana"), {QStringLiteral("DejaVu Sans"), cjk});
    QFont::insertSubstitutions(QStringLiteral("\u9ED1\u4F53"), {cjk, QStringLiteral("DejaVu Sans")}); // 黑体
}

QFont SkinFont(const QString &family, int pixelSize, bool bold, bool italic)
{
    InstallFontSubstitutes();
    QFont f(family);
    f.setPixelSize(std::max(1, pixelSize));
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QPalette SkinPalette()
{
    auto c = [](QRgb rgb) { return QColor::fromRgba(rgb); };
    QPalette pal;
    pal.setColor(QPalette::Window, c(colour::Base));
    pal.setColor(QPalette::WindowText, c(colour::Text));
    pal.setColor(QPalette::Base, c(colour::Void));
    pal.setColor(QPalette::AlternateBase, c(colour::Raised));
    pal.setColor(QPalette::Text, c(colour::Text));
    pal.setColor(QPalette::PlaceholderText, c(colour::TextDim));
    pal.setColor(QPalette::Button, c(colour::Face));
    pal.setColor(QPalette::ButtonText, c(colour::Text));
    pal.setColor(QPalette::BrightText, c(colour::Text));
    pal.setColor(QPalette::Highlight, c(colour::AccentDeep));
    pal.setColor(QPalette::HighlightedText, c(colour::Text));
    pal.setColor(QPalette::Light, c(colour::FaceHot));
    pal.setColor(QPalette::Midlight, c(colour::Face));
    pal.setColor(QPalette::Mid, c(colour::Edge));
    pal.setColor(QPalette::Dark, c(colour::EdgeDark));
    pal.setColor(QPalette::Shadow, c(colour::EdgeDark));
    pal.setColor(QPalette::ToolTipBase, c(colour::Raised));
    pal.setColor(QPalette::ToolTipText, c(colour::Text));
    pal.setColor(QPalette::Link, c(colour::Accent));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, c(colour::TextDim));
    return pal;
}

namespace {
QPointer<QWidget> &MainWindowRef()
{
    static QPointer<QWidget> w;
    return w;
}
} // namespace

void SetMainWindow(QWidget *w)
{
    MainWindowRef() = w;
}

QWidget *DialogCentreWindow()
{
    if (QWidget *w = MainWindowRef().data())
        return w;
    return QApplication::activeWindow();
}

void SetSkinStyle(QWidget *w, const QString &styleName)
{
    if (!w)
        return;
    w->setProperty("skinStyle", styleName.toLower());
    // Property selectors are evaluated at polish time.
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

QString SkinStyleOf(const QWidget *w)
{
    return w ? w->property("skinStyle").toString() : QString();
}

namespace {

// ---- trying a style file ---------------------------------------------------------
//
// The style file becomes the application's sheet, and Qt reads that sheet
// more strictly than a widget's: a widget's sheet it cannot parse is tried
// again as the declarations of one block, the application's is not. Its
// only word on a refusal is a warning naming no file, and what it parsed
// before the fault stays in force. Nor does a sheet Qt parses promise a
// readable window: text it gives no colour is Qt's black on the skin's
// near-black. So the file is tried as the application's sheet itself, for
// as long as the trial takes: Qt's refusal is caught on this thread, and
// the kit's texts are drawn under the sheet and looked at.
constexpr char kQtRefusal[] = "Could not parse application stylesheet";

struct TSheetTrial
{
    QtMessageHandler Previous = nullptr;
    const QThread *Thread = nullptr;
    bool Refused = false;
};
TSheetTrial gSheetTrial;

void CatchSheetRefusal(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && QThread::currentThread() == gSheetTrial.Thread &&
        message.startsWith(QLatin1String(kQtRefusal))) {
        gSheetTrial.Refused = true;
        return;
    }
    // Everything else, from this thread or another, goes where it went.
    if (gSheetTrial.Previous)
        gSheetTrial.Previous(type, context, message);
}

// WCAG's contrast ratio: 1 for one colour, 21 for black on white; 3 is the
// least at which a text of the windows' sizes reads.
double Luminance(QRgb c)
{
    // Every pixel of a text's edge is weighed: the channels' linear values
    // are taken from a table, not worked out each time.
    static const std::array<double, 256> linear = [] {
        std::array<double, 256> t{};
        for (int v = 0; v < 256; ++v) {
            const double s = v / 255.0;
            t[std::size_t(v)] = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return 0.2126 * linear[std::size_t(qRed(c))] + 0.7152 * linear[std::size_t(qGreen(c))] +
           0.0722 * linear[std::size_t(qBlue(c))];
}
double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
constexpr double kLeastContrast = 3.0;

// A control of the kind and named style the windows give a text whose
// colour the style file decides; it shows a text or none.
struct TTextProbe
{
    QWidget *Widget;
    std::function<void(bool)> Show;
};

// The texts drawn on the skin, and the language box. The dialogs' edit and
// number boxes are left out: they draw a field of their own, readable
// without a sheet, and the first edit box a program makes costs more than
// the rest of the trial, on the way to the first paint.

std::vector<TTextProbe> TextProbes(QWidget &host)
{
    const QString sample = QStringLiteral("HKT75 Hg");
    std::vector<TTextProbe> probes;
    const auto add = [&](QWidget *w, const char *style, std::function<void(bool)> show) {
        SetSkinStyle(w, QLatin1String(style));
        w->setGeometry(0, int(probes.size()) * 32, 160, 28);
        probes.push_back({w, std::move(show)});
    };
    for (const char *style : {"wlabel", "mylabel"}) {
        auto *l = new SkinLabel(&host);
        l->setAutoTranslate(false);
        add(l, style, [l, sample](bool on) { l->setSourceText(on ? sample : QString()); });
    }
    // Painted captions: the tabs, the profiles, OK, CANCEL, APPLY and the
    // bottom bar's commands, the macro manager's tools.
    const std::pair<const char *, FaceKind> faces[] = {
        {"mystatebtn", FaceKind::Tab}, {"mymainbutton", FaceKind::Command}, {"mybuttonactiontool", FaceKind::Tool}};
    for (const auto &[style, face] : faces) {
        auto *b = new StateButton(&host);
        b->setAutoTranslate(false);
        b->setFallback(FaceFallback(face));
        add(b, style, [b, sample](bool on) { b->setText(on ? sample : QString()); });
    }
    auto *radio = new QRadioButton(&host);
    add(radio, "myradiocheckboxstyle", [radio, sample](bool on) { radio->setText(on ? sample : QString()); });
    auto *check = new QCheckBox(&host);
    add(check, "myradiocheckboxstyle", [check, sample](bool on) { check->setText(on ? sample : QString()); });
    auto *group = new QGroupBox(&host);
    add(group, "myexpanderstyle", [group, sample](bool on) { group->setTitle(on ? sample : QString()); });
    auto *combo = new QComboBox(&host);
    combo->addItem(sample);
    add(combo, "languagestyle", [combo](bool on) { combo->setCurrentIndex(on ? 0 : -1); });
    host.resize(160, int(probes.size()) * 32);
    return probes;
}

// Whether every probe's text stands out from what is drawn under it, the
// skin's window surface or the control's own look: the host drawn with the
// texts and without, the most contrasting pixel that differs.
bool TextsStandOut(QWidget &host, const std::vector<TTextProbe> &probes)
{
    const auto draw = [&](bool texts) {
        for (const TTextProbe &p : probes)
            p.Show(texts);
        QImage img(host.size(), QImage::Format_RGB32);
        img.fill(colour::Base);
        host.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        return img;
    };
    const QImage with = draw(true), without = draw(false);
    for (const TTextProbe &p : probes) {
        const QRect area = p.Widget->geometry() & with.rect();
        double most = 1.0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y))
                    most = std::max(most, Contrast(with.pixel(x, y), without.pixel(x, y)));
        if (most < kLeastContrast)
            return false;
    }
    return true;
}

// Why the sheet cannot be the application's; null when it can.
const char *SheetUnusable(const QString &sheet)
{
    const QString previous = qApp->styleSheet();
    gSheetTrial.Thread = QThread::currentThread();
    gSheetTrial.Refused = false;
    gSheetTrial.Previous = qInstallMessageHandler(CatchSheetRefusal);
    qApp->setStyleSheet(sheet);
    bool readable = false;
    {
        QWidget host;
        const std::vector<TTextProbe> probes = TextProbes(host);
        // Polishing computes the probes' rules: Qt parses the sheet here
        // at the latest.
        host.ensurePolished();
        readable = !gSheetTrial.Refused && TextsStandOut(host, probes);
    }
    qInstallMessageHandler(gSheetTrial.Previous);
    gSheetTrial.Thread = nullptr;
    qApp->setStyleSheet(previous);
    if (gSheetTrial.Refused)
        return "is not a style sheet";
    return readable ? nullptr : "leaves text unreadable";
}

} // namespace

QString LoadStyleFile(const QString &programFolder)
{
    static const QString builtIn = QString::fromUtf8(SkinStyleSheet());
    const QString path = ResolvePath(programFolder, QStringLiteral("images/kw.vgstyle"));
    QByteArray bytes;
    // A style file is small; anything huge is not ours.
    switch (hkt::platform::ReadFileBounded(path, bytes, 1024 * 1024)) {
    case hkt::platform::ReadStatus::Ok:
        break;
    case hkt::platform::ReadStatus::TooLarge:
        SayUnusableSkinFile(path, "style file", "is larger than 1 MiB", "the built-in style");
        return builtIn;
    default:
        SayUnusableSkinFile(path, "style file", "cannot be read", "the built-in style");
        return builtIn;
    }
    const QString sheet = QString::fromUtf8(bytes);
    // An empty file is one cut short: it would leave every text black.
    if (sheet.trimmed().isEmpty()) {
        SayUnusableSkinFile(path, "style file", "is empty", "the built-in style");
        return builtIn;
    }
    // The file as shipped needs no trial: it is what stands in for any other.
    if (sheet == builtIn)
        return builtIn;
    if (const char *why = SheetUnusable(sheet)) {
        SayUnusableSkinFile(path, "style file", why, "the built-in style");
        return builtIn;
    }
    return sheet;
}

// ---- pictures ------------------------------------------------------------------

void AssignStatePictures(TImageDataBase &db, StatePictures &pics, const QString &normal, const QString &hot,
                         const QString &pressed, const QString &subFolder)
{
    db.AssignIMAGE(pics.normal, normal, subFolder);
    db.AssignIMAGE(pics.hot, hot, subFolder);
    db.AssignIMAGE(pics.pressed, pressed, subFolder);
}

void AssignDialogSkin(TImageDataBase &db, std::initializer_list<StateButton *> buttons, SkinImage *back)
{
    for (StateButton *b : buttons) {
        AssignStatePictures(db, b->picturesRef(), QStringLiteral("ok-1.png"), QStringLiteral("ok-2.png"),
                            QStringLiteral("ok-3.png"), QStringLiteral("buttons"));
        b->update();
    }
    if (back) {
        db.AssignIMAGE(back->pictureRef(), QStringLiteral("dlg-back.png"), QStringLiteral("background"));
        back->update();
    }
}

FallbackPainter FaceFallback(FaceKind kind)
{
    return [kind](QPainter &p, const QRectF &r, ButtonState s) { PaintButtonFace(p, r, s, kind); };
}

FallbackPainter CheckFallback()
{
    return [](QPainter &p, const QRectF &r, ButtonState s) { PaintCheckPicture(p, r, s == ButtonState::Pressed); };
}

FallbackPainter GlyphFallback(Glyph g)
{
    return [g](QPainter &p, const QRectF &r, ButtonState s) { PaintGlyphButton(p, r, s, g); };
}

FallbackPainter RecordFallback(bool stop)
{
    return [stop](QPainter &p, const QRectF &r, ButtonState s) { PaintRecordButton(p, r, s != ButtonState::Normal, stop); };
}

// ---- StateButton ---------------------------------------------------------------

StateButton::StateButton(QWidget *parent) : QWidget(parent), FFallback(FaceFallback(FaceKind::Command))
{
    setAttribute(Qt::WA_Hover, true);
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    setProperty("kwNoTranslate", true); // paints Translate(source) itself
    connect(&TranslationNotifier::Instance(), &TranslationNotifier::changed, this, [this] { update(); });
}

void StateButton::setPictures(const StatePictures &p)
{
    FPictures = p;
    update();
}

void StateButton::setFallback(FallbackPainter f)
{
    FFallback = std::move(f);
    update();
}

void StateButton::setText(const QString &source)
{
    FSource = source;
    update();
}

QString StateButton::shownText() const
{
    return FAutoTranslate ? TranslateText(FSource) : FSource;
}

// Han and kana have no italic design: slanting them only smears the strokes,
// so they stand upright as the labels' do.
QFont StateButton::captionFont(const QString &caption) const
{
    QFont face = font();
    if (face.italic() && HasCjk(caption))
        face.setItalic(false);
    return face;
}

QRect StateButton::captionRect() const
{
    return rect().adjusted(FIndent, 0, 0, 0);
}

QString StateButton::drawnText() const
{
    const QString caption = shownText();
    const QFontMetrics fm(captionFont(caption));
    const int room = captionRect().width();
    if (fm.horizontalAdvance(caption) <= room)
        return caption;
    // A cut caption keeps clear of the face's rounded ends.
    constexpr int kPad = 4;
    return fm.elidedText(caption, Qt::ElideRight, std::max(0, room - 2 * kPad));
}

void StateButton::setAutoTranslate(bool on)
{
    FAutoTranslate = on;
    update();
}

void StateButton::setChecked(bool on)
{
    if (FChecked == on)
        return;
    FChecked = on;
    update();
    emit toggled(on);
    emitStateIfChanged();
}

void StateButton::setHandCursor(bool on)
{
    if (on)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

ButtonState StateButton::state() const
{
    if ((FDown && FDownInside) || FChecked)
        return ButtonState::Pressed;
    if (FHover && isEnabled())
        return ButtonState::Hot;
    return ButtonState::Normal;
}

void StateButton::emitStateIfChanged()
{
    const ButtonState s = state();
    if (s != FLastState) {
        FLastState = s;
        emit stateChanged(s);
    }
}

void StateButton::setHover(bool h)
{
    FHover = h;
    update();
    emitStateIfChanged();
}

void StateButton::setDown(bool d)
{
    FDown = d;
    FDownInside = d;
    update();
    emitStateIfChanged();
}

void StateButton::click()
{
    if (!isEnabled())
        return;
    if (FStaysPressed)
        setChecked(!FChecked);
    emit clicked();
}

void StateButton::enterEvent(QEnterEvent *)
{
    setHover(true);
}

void StateButton::leaveEvent(QEvent *)
{
    setHover(false);
}

void StateButton::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    setDown(true);
}

void StateButton::mouseMoveEvent(QMouseEvent *e)
{
    const bool inside = rect().contains(e->position().toPoint());
    if (inside != FHover)
        FHover = inside;
    if (FDown)
        FDownInside = inside;
    update();
    emitStateIfChanged();
}

void StateButton::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !FDown) {
        e->ignore();
        return;
    }
    const bool inside = rect().contains(e->position().toPoint());
    setDown(false);
    if (inside)
        click(); // may close and delete the window; touch nothing after it
}

void StateButton::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void StateButton::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::EnabledChange) {
        if (!isEnabled())
            setDown(false);
        update();
    }
    QWidget::changeEvent(e);
}

void StateButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!isEnabled())
        p.setOpacity(0.45);
    const ButtonState s = state();
    // A look without its own picture borrows the normal one.
    const QImage *img = &FPictures.normal;
    if (s == ButtonState::Hot && !FPictures.hot.isNull())
        img = &FPictures.hot;
    else if (s == ButtonState::Pressed && !FPictures.pressed.isNull())
        img = &FPictures.pressed;
    if (!img->isNull()) {
        DrawSliced(p, rect(), *img, FSlice);
    } else if (FFallback) {
        // The resolution-level styles choose the look without pictures: a
        // level that is off stays dim, the current level shows as pressed.
        const QString style = SkinStyleOf(this);
        ButtonState look = s;
        if (style == QLatin1String("mydpibtncurrenta"))
            look = ButtonState::Pressed;
        if (style == QLatin1String("mydpibtn"))
            p.setOpacity(p.opacity() * 0.6);
        FFallback(p, QRectF(rect()), look);
    }

    const QString caption = shownText();
    if (caption.isEmpty())
        return;
    // The style file colours captions of named styles; any other caption is
    // light, since the palette's dark default would vanish on the dark faces.
    QColor ink = QColor::fromRgba(colour::Text);
    if (FTextColor)
        ink = *FTextColor;
    else if (testAttribute(Qt::WA_StyleSheet) && !SkinStyleOf(this).isEmpty())
        ink = palette().color(QPalette::ButtonText);
    QRect textRect = captionRect();
    if (s == ButtonState::Pressed && !FStaysPressed)
        textRect.translate(0, 1);
    p.setFont(captionFont(caption));
    const QString drawn = drawnText();
    p.setPen(QColor(0, 0, 0, 150));
    p.drawText(textRect.translated(0, 1), int(FAlign), drawn);
    p.setPen(ink);
    p.drawText(textRect, int(FAlign), drawn);
}

// ---- SkinImage -----------------------------------------------------------------

SkinImage::SkinImage(QWidget *parent) : QWidget(parent)
{
    FFallback = [](QPainter &p, const QRectF &r) {
        // Placeholder: a quiet panel in the skin's colours.
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor::fromRgba(colour::Edge), 1));
        p.setBrush(QColor::fromRgba(colour::Raised));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    };
}

void SkinImage::setPicture(const QImage &img)
{
    FPicture = img;
    update();
}

void SkinImage::setFallback(std::function<void(QPainter &, const QRectF &)> f)
{
    FFallback = std::move(f);
    update();
}

QRectF SkinImage::pictureRect() const
{
    const QRectF area(rect());
    if (FPicture.isNull() || FMode == Mode::Stretch)
        return area;
    QSizeF size = FPicture.size();
    if (FMode == Mode::Fit)
        size.scale(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                  size.height());
}

void SkinImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (FRotation != 0) {
        const QPointF c = QRectF(rect()).center();
        p.translate(c);
        p.rotate(FRotation);
        p.translate(-c);
    }
    if (FPicture.isNull()) {
        if (FFallback)
            FFallback(p, QRectF(rect()));
        return;
    }
    if (FMode == Mode::Stretch)
        DrawSliced(p, rect(), FPicture, FSlice);
    else
        p.drawImage(pictureRect(), FPicture);
}

void SkinImage::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

// ---- SkinLabel -----------------------------------------------------------------

SkinLabel::SkinLabel(QWidget *parent) : SkinLabel(QString(), parent) {}

SkinLabel::SkinLabel(const QString &source, QWidget *parent) : QLabel(parent), FSource(source)
{
    // This label translates its own source; the language component's walk
    // would take the shown translation for a source and must pass it by.
    setProperty("kwNoTranslate", true);
    // Light text on the dark skin unless the style file says otherwise.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(colour::Text));
    setPalette(pal);
    // Connected with this label as context: a destroyed label is disconnected
    // and never touched by a later language change.
    connect(&TranslationNotifier::Instance(), &TranslationNotifier::changed, this, &SkinLabel::retranslate);
    retranslate();
}

void SkinLabel::setSourceText(const QString &source)
{
    FSource = source;
    retranslate();
}

void SkinLabel::setAutoTranslate(bool on)
{
    FAutoTranslate = on;
    retranslate();
}

void SkinLabel::retranslate()
{
    // Always from the source: translating the shown text would translate a
    // translation after the second language change.
    QLabel::setText(FAutoTranslate ? TranslateText(FSource) : FSource);
    applyScriptFont();
    emit shownTextChanged();
}

bool HasCjk(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        switch (QChar::script(c)) {
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
        case QChar::Script_Hangul:
        case QChar::Script_Bopomofo:
            return true;
        default:
            break;
        }
    }
    return false;
}

void SkinLabel::applyScriptFont()
{
    const bool italic = FDesignItalic && !HasCjk(text());
    if (font().italic() == italic)
        return;
    QFont f = font();
    f.setItalic(italic);
    FAdjustingFont = true;
    QLabel::setFont(f);
    FAdjustingFont = false;
}

void SkinLabel::changeEvent(QEvent *e)
{
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange && !FAdjustingFont) {
        FDesignItalic = font().italic();
        applyScriptFont();
    }
}

// ---- TrackBar --------------------------------------------------------------------

namespace {
constexpr int ThumbLong = 12;  // along the bar
constexpr int ThumbShort = 18; // across the bar
} // namespace

TrackBar::TrackBar(Qt::Orientation o, QWidget *parent) : QWidget(parent), FOrientation(o)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover, true);
}

void TrackBar::setRange(int min, int max)
{
    FMin = min;
    FMax = std::max(min, max);
    setValue(FValue);
    update();
}

void TrackBar::setValue(int v)
{
    v = std::clamp(v, FMin, FMax);
    if (v == FValue)
        return;
    FValue = v;
    update();
    emit valueChanged(v);
}

int TrackBar::snap(int v) const
{
    const long long steps = std::llround(double(v - FMin) / FFrequency);
    const long long snapped = FMin + steps * FFrequency;
    return int(std::clamp<long long>(snapped, FMin, FMax));
}

int TrackBar::span() const
{
    const int length = FOrientation == Qt::Horizontal ? width() : height();
    return std::max(1, length - ThumbLong);
}

int TrackBar::valueAt(const QPoint &pos) const
{
    const int along = FOrientation == Qt::Horizontal ? pos.x() : height() - 1 - pos.y();
    const double fraction = std::clamp(double(along - ThumbLong / 2) / span(), 0.0, 1.0);
    return snap(int(std::lround(FMin + fraction * (double(FMax) - FMin))));
}

QRect TrackBar::thumbRect() const
{
    const double fraction = FMax > FMin ? double(FValue - FMin) / (double(FMax) - FMin) : 0.0;
    const int offset = int(std::lround(fraction * span()));
    if (FOrientation == Qt::Horizontal)
        return QRect(offset, (height() - ThumbShort) / 2, ThumbLong, ThumbShort);
    return QRect((width() - ThumbShort) / 2, height() - ThumbLong - offset, ThumbShort, ThumbLong);
}

void TrackBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!isEnabled())
        p.setOpacity(0.45);
    if (!FBack.isNull())
        DrawSliced(p, rect(), FBack, 6);
    else
        PaintBarTrack(p, QRectF(rect()), FOrientation);
    // The filled part of the groove, from the minimum to the thumb.
    const QRect t = thumbRect();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(colour::Accent));
    if (FOrientation == Qt::Horizontal)
        p.drawRoundedRect(QRectF(3, height() / 2.0 - 2, t.center().x() - 3, 4), 2, 2);
    else
        p.drawRoundedRect(QRectF(width() / 2.0 - 2, t.center().y(), 4, height() - 3 - t.center().y()), 2, 2);
    PaintBarThumb(p, QRectF(t), FHover || FDragging);
}

void TrackBar::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    FDragging = true;
    setValue(valueAt(e->position().toPoint()));
}

void TrackBar::mouseMoveEvent(QMouseEvent *e)
{
    if (FDragging)
        setValue(valueAt(e->position().toPoint()));
}

void TrackBar::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && FDragging) {
        FDragging = false;
        setValue(valueAt(e->position().toPoint()));
        update();
    }
}

bool TrackBar::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
    case QEvent::EnabledChange:
        if (e->type() != QEvent::EnabledChange || !isEnabled())
            FDragging = false;
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void TrackBar::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Right:
    case Qt::Key_Up:
        setValue(snap(FValue + FFrequency));
        return;
    case Qt::Key_Left:
    case Qt::Key_Down:
        setValue(snap(FValue - FFrequency));
        return;
    case Qt::Key_Home:
        setValue(FMin);
        return;
    case Qt::Key_End:
        setValue(FMax);
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

void TrackBar::wheelEvent(QWheelEvent *e)
{
    const int notches = e->angleDelta().y() / 120;
    if (notches != 0)
        setValue(snap(FValue + notches * FFrequency));
}

void TrackBar::enterEvent(QEnterEvent *)
{
    FHover = true;
    update();
}

void TrackBar::leaveEvent(QEvent *)
{
    FHover = false;
    update();
}

// ---- NumberBox ---------------------------------------------------------------------

NumberBox::NumberBox(QWidget *parent) : QSpinBox(parent)
{
    setAlignment(Qt::AlignCenter);
    setKeyboardTracking(false);
    SetSkinStyle(this, QStringLiteral("numberbox"));
}

void NumberBox::setButtonsVisible(bool on)
{
    setButtonSymbols(on ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
}

namespace {
// The up and down arrows over a spin box already painted: a style sheet that
// colours the buttons leaves them without arrows.
void PaintSpinBoxArrows(QAbstractSpinBox *box, const QStyleOptionSpinBox &opt)
{
    if (box->buttonSymbols() == QAbstractSpinBox::NoButtons)
        return;
    QPainter p(box);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor ink = box->isEnabled() ? QColor::fromRgba(colour::Text) : QColor::fromRgba(colour::TextDim);
    for (const auto sc : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
        const QRectF r = box->style()->subControlRect(QStyle::CC_SpinBox, &opt, sc, box);
        if (r.isEmpty())
            continue;
        const qreal h = std::min(3.0, r.height() / 3);
        const QPointF c = r.center();
        const bool up = sc == QStyle::SC_SpinBoxUp;
        QPainterPath tri;
        tri.moveTo(c.x() - h - 1, c.y() + (up ? h / 2 : -h / 2));
        tri.lineTo(c.x() + h + 1, c.y() + (up ? h / 2 : -h / 2));
        tri.lineTo(c.x(), c.y() + (up ? -h / 2 - 1 : h / 2 + 1));
        tri.closeSubpath();
        p.fillPath(tri, ink);
    }
}
} // namespace

void NumberBox::paintEvent(QPaintEvent *e)
{
    QSpinBox::paintEvent(e);
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    PaintSpinBoxArrows(this, opt);
}

// ---- SkinListBox ---------------------------------------------------------------------

namespace {

constexpr int kListBarWidth = 10;

// The list's scroll bar in the skin: a dark groove with an edge, the accent
// for the thumb, no arrow buttons (the rows scroll by wheel and keys too).
QString ListBarStyle()
{
    const auto hex = [](QRgb c) { return QColor::fromRgba(c).name(); };
    return QStringLiteral("QScrollBar:vertical { background: %1; border: 1px solid %2; border-radius: 4px;"
                          " width: %5px; margin: 0; }"
                          "QScrollBar::handle:vertical { background: %3; border-radius: 3px; min-height: 18px;"
                          " margin: 1px; }"
                          "QScrollBar::handle:vertical:hover { background: %4; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(hex(colour::Void), hex(colour::Edge), hex(colour::AccentDeep), hex(colour::Accent))
        .arg(kListBarWidth);
}

} // namespace

SkinListBox::SkinListBox(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void SkinListBox::setScrollBarEnabled(bool on)
{
    if (on == (FBar != nullptr))
        return;
    if (!on) {
        FBar->hide();
        FBar->deleteLater(); // a child: Qt frees it
        FBar = nullptr;
        update();
        return;
    }
    FBar = new QScrollBar(Qt::Vertical, this);
    FBar->setObjectName(QStringLiteral("ListScrollBar"));
    FBar->setStyleSheet(ListBarStyle());
    FBar->setFocusPolicy(Qt::NoFocus);
    FBar->setSingleStep(1);
    FBar->hide(); // shown by syncScrollBar when needed, not with the box
    connect(FBar, &QScrollBar::valueChanged, this, [this](int top) { setTopRow(top); });
    syncScrollBar();
}

int SkinListBox::lastTopRow() const
{
    int top = count();
    for (int y = 0; top > 0 && y + FRows[size_t(top - 1)].height <= height(); --top)
        y += FRows[size_t(top - 1)].height;
    return std::min(top, std::max(0, count() - 1));
}

int SkinListBox::rowsWidth() const
{
    return FBar && !FBar->isHidden() ? width() - kListBarWidth : width();
}

void SkinListBox::syncScrollBar()
{
    if (!FBar)
        return;
    const int last = lastTopRow();
    const bool shown = last > 0 || FTop > 0;
    const QSignalBlocker block(FBar);
    FBar->setGeometry(width() - kListBarWidth, 0, kListBarWidth, height());
    FBar->setRange(0, std::max(last, FTop));
    FBar->setPageStep(std::max(1, count() - last));
    FBar->setValue(FTop);
    if (shown != !FBar->isHidden()) {
        FBar->setVisible(shown);
        update();
    }
}

void SkinListBox::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    syncScrollBar();
}

void SkinListBox::clear()
{
    FRows.clear();
    FTop = 0;
    const bool had = FCurrent != -1;
    FCurrent = -1;
    syncScrollBar();
    update();
    if (had)
        emit currentRowChanged(-1);
}

void SkinListBox::addRow(const ListRow &row)
{
    FRows.push_back(row);
    syncScrollBar();
    update();
}

ListRow *SkinListBox::row(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    return &FRows[size_t(index)];
}

void SkinListBox::setCurrentRow(int index)
{
    if (index < -1 || index >= count())
        return;
    if (index == FCurrent) {
        // Chosen again (Home on the first row scrolled away): shown again.
        ensureVisible(index);
        return;
    }
    FCurrent = index;
    if (index >= 0)
        ensureVisible(index);
    update();
    emit currentRowChanged(index);
}

void SkinListBox::setTopRow(int index)
{
    const int top = std::clamp(index, 0, std::max(0, count() - 1));
    if (top != FTop) {
        FTop = top;
        syncScrollBar();
        update();
    }
}

QRect SkinListBox::rowRect(int index) const
{
    if (index < FTop || index >= count())
        return {};
    int y = 0;
    for (int i = FTop; i < index; ++i)
        y += FRows[size_t(i)].height;
    return QRect(0, y, rowsWidth(), FRows[size_t(index)].height);
}

int SkinListBox::rowAt(const QPoint &pos) const
{
    if (pos.x() < 0 || pos.x() >= rowsWidth() || pos.y() < 0)
        return -1;
    int y = 0;
    for (int i = FTop; i < count(); ++i) {
        y += FRows[size_t(i)].height;
        if (pos.y() < y)
            return y - FRows[size_t(i)].height < height() ? i : -1;
    }
    return -1;
}

void SkinListBox::ensureVisible(int index)
{
    if (index < 0 || index >= count())
        return;
    if (index < FTop) {
        setTopRow(index);
        return;
    }
    // Move down until the row's bottom is inside the box.
    while (FTop < index) {
        int y = 0;
        for (int i = FTop; i <= index; ++i)
            y += FRows[size_t(i)].height;
        if (y <= height())
            break;
        ++FTop;
    }
    syncScrollBar();
    update();
}

QRect SkinListBox::textRect(const ListRow &r, int top) const
{
    const int right = r.showError ? 22 : 4;
    return QRect(r.textX, top, std::max(0, rowsWidth() - r.textX - right), r.height);
}

QString SkinListBox::drawnText(int index) const
{
    if (index < 0 || index >= count())
        return QString();
    const ListRow &r = FRows[size_t(index)];
    return fontMetrics().elidedText(r.text, Qt::ElideRight, textRect(r, 0).width());
}

bool SkinListBox::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(e);
        const int i = rowAt(help->pos());
        if (i >= 0 && drawnText(i) != FRows[size_t(i)].text)
            QToolTip::showText(help->globalPos(), FRows[size_t(i)].text, this, rowRect(i));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

void SkinListBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    int y = 0;
    for (int i = FTop; i < count() && y < height(); ++i) {
        const ListRow &r = FRows[size_t(i)];
        const QRect rr(0, y, rowsWidth(), r.height);
        if (i == FCurrent) {
            QLinearGradient g(rr.topLeft(), rr.topRight());
            g.setColorAt(0, QColor::fromRgba(colour::AccentDeep));
            g.setColorAt(1, QColor(0x0A, 0x3D, 0x66, 60));
            p.fillRect(rr, g);
            p.fillRect(QRect(rr.left(), rr.top(), 2, rr.height()), QColor::fromRgba(colour::Accent));
        }
        if (!r.flag.isNull()) {
            const int fy = rr.top() + (rr.height() - r.flag.height()) / 2;
            p.drawImage(QPoint(r.flagX, fy), r.flag);
        } else if (r.flagFallback) {
            const int side = std::min(12, rr.height() - 2);
            PaintFlag(p, QRectF(r.flagX, rr.top() + (rr.height() - side) / 2.0, side, side), *r.flagFallback);
        }
        p.setPen(r.textColor);
        const QRect tr = textRect(r, rr.top());
        p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(r.text, Qt::ElideRight, tr.width()));
        if (r.showError)
            PaintErrorIcon(p, QRectF(rr.right() - 19, rr.top() + (rr.height() - 18) / 2.0, 18, 18));
        y += r.height;
    }
}

void SkinListBox::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const int i = rowAt(e->position().toPoint());
    if (i < 0)
        return;
    setCurrentRow(i);
    emit rowClicked(i);
}

void SkinListBox::wheelEvent(QWheelEvent *e)
{
    const int notches = e->angleDelta().y() / 120;
    if (notches != 0)
        scrollBy(-notches);
}

void SkinListBox::keyPressEvent(QKeyEvent *e)
{
    if (count() == 0) {
        QWidget::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Up:
        setCurrentRow(std::max(0, FCurrent - 1));
        return;
    case Qt::Key_Down:
        setCurrentRow(std::min(count() - 1, FCurrent + 1));
        return;
    case Qt::Key_Home:
        setCurrentRow(0);
        return;
    case Qt::Key_End:
        setCurrentRow(count() - 1);
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

// ---- SkinDialog ---------------------------------------------------------------------

SkinDialog::SkinDialog(QWidget *centreOn, int width, int height)
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint), FCentreOn(centreOn)
{
    setFixedSize(width, height);
    setModal(true);
    InstallFontSubstitutes();
    // Dark base under the pictures, so no light frame shows at the edges:
    // seen only where the panel's shape is not cut out (no panel given).
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(colour::Void));
    setPalette(pal);
    // Decided before the window exists: its visual depends on it.
    FTranslucent = hkt::platform::WindowTranslucencyAvailable();
    if (FTranslucent)
        setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(!FTranslucent);
}

void SkinDialog::setPanel(SkinImage *back)
{
    FPanel = back;
    if (isVisible())
        applyPanelShape();
}

QRect SkinDialog::panelRect() const
{
    if (!FPanel)
        return {};
    const QRectF picture = FPanel->pictureRect();
    return picture.translated(FPanel->mapTo(this, QPoint(0, 0))).toAlignedRect() & rect();
}

void SkinDialog::applyPanelShape()
{
    const QRect panel = panelRect();
    if (FTranslucent || panel.isEmpty()) {
        clearMask();
        return;
    }
    // The pixels whose centres lie inside the rounded panel; the corners and
    // any rim around the panel are not part of the window.
    QBitmap shape(size());
    shape.fill(Qt::color0);
    QPainter p(&shape);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::color1);
    p.drawRoundedRect(QRectF(panel), PanelRadius, PanelRadius);
    p.end();
    setMask(shape);
}

void SkinDialog::centreButtonPair(StateButton *left, StateButton *right)
{
    const int gap = right->x() - left->x() - left->width();
    const int x = (width() - (left->width() + gap + right->width())) / 2;
    left->move(x, left->y());
    right->move(x + left->width() + gap, right->y());
}

void SkinDialog::bindModalResult(StateButton *b)
{
    connect(b, &StateButton::clicked, this, [this, b] {
        if (b->modalResult() != 0)
            done(b->modalResult());
    });
}

std::optional<QPoint> CentredPosition(const QWidget *centreOn, const QSize &size)
{
    QRect area;
    if (centreOn)
        area = centreOn->window()->frameGeometry();
    else if (QScreen *s = QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    if (!area.isValid())
        return std::nullopt;
    return area.center() - QPoint(size.width() / 2, size.height() / 2);
}

namespace {

// What SkinStandardDialog leaves on the dialog: the placement at each show,
// and the arrows over each spin box's own painting.
class StandardDialogSkin : public QObject
{
public:
    StandardDialogSkin(QDialog *dialog, QWidget *centreOn) : QObject(dialog), FDialog(dialog), FCentreOn(centreOn)
    {
        dialog->installEventFilter(this);
        for (QAbstractSpinBox *box : dialog->findChildren<QAbstractSpinBox *>()) {
            // Framed and filled as the suite's own number boxes.
            SetSkinStyle(box, QStringLiteral("numberbox"));
            box->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // Before QDialog's own placement, which a position set here skips;
        // the dialog's size is final by now.
        if (watched == FDialog && e->type() == QEvent::Show && !static_cast<QShowEvent *>(e)->spontaneous()) {
            if (const auto at = CentredPosition(FCentreOn, FDialog->frameGeometry().size()))
                FDialog->move(*at);
            return false;
        }
        if (e->type() == QEvent::Paint) {
            if (auto *box = qobject_cast<QAbstractSpinBox *>(watched)) {
                // The box paints itself first (the event goes past this
                // filter), then the arrows go over it.
                static_cast<QObject *>(box)->event(e);
                QStyleOptionSpinBox opt;
                opt.initFrom(box);
                opt.buttonSymbols = box->buttonSymbols();
                opt.frame = box->hasFrame();
                opt.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp |
                                  QStyle::SC_SpinBoxDown;
                PaintSpinBoxArrows(box, opt);
                return true;
            }
        }
        return false;
    }

private:
    QDialog *FDialog;
    QPointer<QWidget> FCentreOn;
};

} // namespace

void SkinStandardDialog(QDialog *dialog, QWidget *centreOn)
{
    const QPalette palette = SkinPalette();
    dialog->setPalette(palette);
    for (QWidget *w : dialog->findChildren<QWidget *>())
        w->setPalette(palette);
    dialog->setFont(SkinFont(QStringLiteral("Tahoma"), 12));
    new StandardDialogSkin(dialog, centreOn);
}

void SkinDialog::placeCentred()
{
    if (const auto at = CentredPosition(FCentreOn, size()))
        move(*at);
}

StateButton *SkinDialog::addCommandButton(const QRect &geometry, const QString &caption, int modalResult,
                                          const QString &objectName, int fontPx)
{
    auto *b = Place<StateButton>(this, geometry.x(), geometry.y(), geometry.width(), geometry.height());
    b->setText(caption);
    b->setModalResult(modalResult);
    b->setFont(SkinFont(QStringLiteral("Myriad Pro"), fontPx, true));
    b->setObjectName(objectName);
    SetSkinStyle(b, QStringLiteral("MyStateBtn"));
    bindModalResult(b);
    return b;
}

int SkinDialog::runModal(bool tellDismissal)
{
    // A window hidden by the program (its end) leaves exec() with the result
    // it had: 0, as for Escape.
    setResult(ResultDismissed);
    const int r = exec();
    if (r == ResultOK)
        return ResultOK;
    if (tellDismissal && r != ResultCancel)
        return ResultDismissed;
    return ResultCancel;
}

void SkinDialog::reject()
{
    done(ResultDismissed);
}

void SkinDialog::showEvent(QShowEvent *e)
{
    placeCentred();
    // At each show: the panel's picture (and with it its place) may have
    // changed since the window was made.
    applyPanelShape();
    // Without a parent widget the window manager would not know the window
    // belongs to the one it is centred on, and could stack it behind it.
    if (FCentreOn && windowHandle()) {
        if (QWindow *owner = FCentreOn->window()->windowHandle(); owner && owner != windowHandle())
            windowHandle()->setTransientParent(owner);
    }
    QDialog::showEvent(e);
}

} // namespace hkt::skin
