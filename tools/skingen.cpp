// Skin generator: draws every skin picture the windows ask for, the
// application icon and the style file, into <out>/0409/... and <out>/kw.vgstyle
// where <out> is the "images" folder beside the executables. Everything is
// drawn here from the suite's own painting routines; nothing is copied.
//
// usage: skingen <images-folder>
#include "config/ui/kwSkinPaint.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QString>
#include <QtEndian>

#include <cstdio>
#include <functional>
#include <vector>

using namespace hkt::skin;

namespace {

// One picture to generate: its subfolder under 0409, its file name, its size in pixels and the
// routine that paints it.
struct Picture
{
    const char *sub;
    const char *name;
    int w, h;
    std::function<void(QPainter &, const QRectF &)> draw;
};

// The order used for command-style button pictures: 1 normal, 2 hot, any other value pressed.
ButtonState stateOf(int n)
{
    return n == 1 ? ButtonState::Normal : n == 2 ? ButtonState::Hot : ButtonState::Pressed;
}

std::vector<Picture> pictures()
{
    std::vector<Picture> v;
    // Adds the three state pictures stem-1.png to stem-3.png for one button kind, all the same
    // size.
    auto faces = [&](const char *stem, int w, int h, FaceKind kind) {
        for (int n = 1; n <= 3; ++n) {
            // Picture keeps only a const char*, so this static vector owns the generated names for
            // the rest of the program.
            static std::vector<QByteArray> names; // keep the char* alive
            names.push_back(QByteArray(stem) + '-' + QByteArray::number(n) + ".png");
            v.push_back({"buttons", names.back().constData(), w, h,
                         [n, kind](QPainter &p, const QRectF &r) { PaintButtonFace(p, r, stateOf(n), kind); }});
        }
    };
    // Dialogs, the macro manager and the main window's command buttons.
    faces("ok", 100, 34, FaceKind::Command);
    faces("Button", 103, 43, FaceKind::Large);
    faces("ButtonTool", 136, 21, FaceKind::Tool);
    faces("tabbutton", 140, 40, FaceKind::Tab);
    faces("ProfileButton", 112, 36, FaceKind::Profile);
    faces("ButtonAssign", 150, 26, FaceKind::Assign);
    // Window buttons: 1 normal, 2 pressed, 3 hot (the order the windows use).
    const struct { const char *name; Glyph g; ButtonState s; } glyphs[] = {
        {"min-1.png", Glyph::Minimise, ButtonState::Normal},  {"min-2.png", Glyph::Minimise, ButtonState::Pressed},
        {"min-3.png", Glyph::Minimise, ButtonState::Hot},     {"Close-1.png", Glyph::Close, ButtonState::Normal},
        {"Close-2.png", Glyph::Close, ButtonState::Pressed},  {"Close-3.png", Glyph::Close, ButtonState::Hot},
    };
    // Window buttons are all 20 x 22, so only the glyph and the state differ.
    for (const auto &g : glyphs)
        v.push_back({"buttons", g.name, 20, 22, [g](QPainter &p, const QRectF &r) { PaintGlyphButton(p, r, g.s, g.g); }});
    v.push_back({"buttons", "iconstart-1.png", 62, 40, [](QPainter &p, const QRectF &r) { PaintRecordButton(p, r, false, false); }});
    v.push_back({"buttons", "iconstart-2.png", 62, 40, [](QPainter &p, const QRectF &r) { PaintRecordButton(p, r, true, false); }});
    v.push_back({"buttons", "iconstop-1.png", 65, 40, [](QPainter &p, const QRectF &r) { PaintRecordButton(p, r, false, true); }});
    v.push_back({"buttons", "iconstop-2.png", 65, 40, [](QPainter &p, const QRectF &r) { PaintRecordButton(p, r, true, true); }});

    // The dialog background is painted at 478 x 292, the same size the dialog tests expect the
    // window to have.
    v.push_back({"background", "dlg-back.png", 478, 292, PaintDialogBack});
    v.push_back({"background", "cfgMainback.png", 801, 638, PaintMainBack});
    v.push_back({"background", "mouse-layout-front.png", 300, 380, [](QPainter &p, const QRectF &r) { PaintMouseTop(p, r, false); }});
    v.push_back({"background", "mouse-layout-Color.png", 300, 380, [](QPainter &p, const QRectF &r) { PaintMouseTop(p, r, true); }});
    v.push_back({"background", "mouse-layout-Side.png", 420, 240, PaintMouseSide});
    v.push_back({"background", "DB-CLICK-TEST-AREA.png", 48, 48, PaintTestTarget});

    v.push_back({"controls", "checkbox-1.png", 14, 12, [](QPainter &p, const QRectF &r) { PaintCheckPicture(p, r, false); }});
    v.push_back({"controls", "checkbox-2.png", 14, 12, [](QPainter &p, const QRectF &r) { PaintCheckPicture(p, r, true); }});
    v.push_back({"controls", "Indicator-bar-back.png", 260, 20, [](QPainter &p, const QRectF &r) { PaintBarTrack(p, r, Qt::Horizontal); }});
    v.push_back({"controls", "Indicator-bar-back-sm.png", 160, 20, [](QPainter &p, const QRectF &r) { PaintBarTrack(p, r, Qt::Horizontal); }});
    v.push_back({"controls", "dpi-indicator-x.png", 20, 260, [](QPainter &p, const QRectF &r) { PaintBarTrack(p, r, Qt::Vertical); }});
    v.push_back({"controls", "dpi-indicator-y.png", 20, 260, [](QPainter &p, const QRectF &r) { PaintBarTrack(p, r, Qt::Vertical); }});
    v.push_back({"controls", "scroll-bar-top-button.png", 225, 14, [](QPainter &p, const QRectF &r) { PaintScrollArrow(p, r, true); }});
    v.push_back({"controls", "scroll-bar-bottom-button.png", 225, 14, [](QPainter &p, const QRectF &r) { PaintScrollArrow(p, r, false); }});
    const struct { const char *name; Flag f; } flags[] = {
        {"macro-action-item-flag-down.png", Flag::KeyDown},        {"macro-action-item-flag-up.png", Flag::KeyUp},
        {"macro-action-item-mouse-flag-down.png", Flag::MouseDown}, {"macro-action-item-mouse-flag-up.png", Flag::MouseUp},
        {"macro-action-item-flag-delay.png", Flag::Delay},
    };
    for (const auto &f : flags)
        v.push_back({"controls", f.name, 12, 12, [f](QPainter &p, const QRectF &r) { PaintFlag(p, r, f.f); }});
    return v;
}

// Paints into a transparent premultiplied image, which is what QPainter draws on, then converts
// the result to plain ARGB32 for saving.
QImage render(int w, int h, const std::function<void(QPainter &, const QRectF &)> &draw)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    draw(p, QRectF(0, 0, w, h));
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves any earlier file in place. Missing folders are created first.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile f(path);
    // Unbuffered: Qt 6.4 commits a buffered QSaveFile even when its last flush fails.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || f.write(bytes) != bytes.size())
        return false;
    return f.commit();
}

// Encodes the image to PNG in memory, so the bytes can go to writeFile or into an icon entry.
QByteArray png(const QImage &img)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// ICO and DIB fields are little-endian whatever the host byte order.
void put16(QByteArray &b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}
void put32(QByteArray &b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

// A Windows icon resource: 32-bit DIB entries (colour plus AND mask) for the
// small sizes every reader understands, a PNG entry for 256 x 256.
QByteArray icoFile(const std::vector<QImage> &images)
{
    std::vector<QByteArray> blobs;
    for (const QImage &src : images) {
        const QImage img = src.convertToFormat(QImage::Format_ARGB32);
        if (img.width() >= 256) {
            blobs.push_back(png(img));
            continue;
        }
        const int w = img.width(), h = img.height();
        // Each mask row is padded to a multiple of 32 bits. Examples: width 16 gives (16+31)/32*4
        // = 4 bytes, and width 48 gives 8 bytes.
        const int maskStride = ((w + 31) / 32) * 4;
        QByteArray dib;
        // A 40-byte info header with 1 plane, 32 bits per pixel and no compression. The four zeros
        // after the size field are the resolution and colour-count fields.
        put32(dib, 40);
        put32(dib, quint32(w));
        put32(dib, quint32(h * 2)); // colour and mask stacked
        put16(dib, 1);
        put16(dib, 32);
        put32(dib, 0);
        // Example: for 16 x 16 this is 16*16*4 colour bytes plus 4*16 mask bytes, 1088 in all.
        put32(dib, quint32(w * h * 4 + maskStride * h));
        put32(dib, 0);
        put32(dib, 0);
        put32(dib, 0);
        put32(dib, 0);
        for (int y = h - 1; y >= 0; --y) { // bottom-up rows, BGRA
            const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const char px[4] = {char(qBlue(line[x])), char(qGreen(line[x])), char(qRed(line[x])),
                                    char(qAlpha(line[x]))};
                dib.append(px, 4);
            }
        }
        for (int y = h - 1; y >= 0; --y) {
            QByteArray row(maskStride, '\0');
            const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = 0; x < w; ++x)
                if (qAlpha(line[x]) == 0)
                    row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
            dib.append(row);
        }
        blobs.push_back(dib);
    }
    QByteArray out;
    // The icon header is reserved 0, type 1 and the number of images.
    put16(out, 0);
    put16(out, 1); // icon
    put16(out, quint16(images.size()));
    // The first image starts after the 6-byte header and one 16-byte entry per image. With six
    // images that is 6+96 = 102.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int w = images[i].width(), h = images[i].height();
        // One byte cannot hold 256, so 0 in the width or height field stands for 256.
        out.append(char(w >= 256 ? 0 : w));
        out.append(char(h >= 256 ? 0 : h));
        out.append(char(0)); // no palette
        out.append(char(0));
        put16(out, 1);
        put16(out, 32);
        put32(out, quint32(blobs[i].size()));
        put32(out, offset);
        offset += quint32(blobs[i].size());
    }
    for (const QByteArray &b : blobs)
        out.append(b);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: skingen <images-folder> [<hicolor-icon-folder>]\n");
        return 2;
    }
    // The offscreen platform lets the tool run without a display. It must be set before
    // QGuiApplication is constructed to take effect.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    int failures = 0;
    // A picture that fails to write is reported and counted, and generation goes on with the rest.
    for (const Picture &pic : pictures()) {
        const QString path = out + QStringLiteral("/0409/") + QLatin1String(pic.sub) + QLatin1Char('/') +
                             QLatin1String(pic.name);
        if (!writeFile(path, png(render(pic.w, pic.h, pic.draw)))) {
            std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(path));
            ++failures;
        }
    }
    std::vector<QImage> icons;
    // Only the 256 size is stored as PNG inside the icon; the smaller sizes become DIB entries.
    for (int size : {16, 24, 32, 48, 64, 256})
        icons.push_back(render(size, size, PaintLogo));
    if (!writeFile(out + QStringLiteral("/0409/icons/logo.ico"), icoFile(icons))) {
        std::fprintf(stderr, "skingen: cannot write the icon\n");
        ++failures;
    }
    // The desktop's icon theme takes the same logo as PNG pictures, one per usual size.
    if (argc == 3) {
        const QString theme = QString::fromLocal8Bit(argv[2]);
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            // The size fills both %2 places, for example <theme>/48x48/apps/hkt75.png.
            const QString path = QStringLiteral("%1/%2x%2/apps/hkt75.png").arg(theme).arg(size);
            if (!writeFile(path, png(render(size, size, PaintLogo)))) {
                std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(path));
                ++failures;
            }
        }
    }
    if (!writeFile(out + QStringLiteral("/kw.vgstyle"), SkinStyleSheet())) {
        std::fprintf(stderr, "skingen: cannot write the style file\n");
        ++failures;
    }
    // Returns 1 if anything failed to write, 2 for wrong arguments, and 0 otherwise.
    return failures == 0 ? 0 : 1;
}
