/*
 * Holds the hook message sink and the shared base of the key-capture dialogs. ShowHookMessage
 * swaps the missing-library text for HKT75's own before translating both strings. A subclass
 * passes the background rectangle and mode to the constructor, then places its title, prompt and
 * key boxes with the add helpers and calls finishButtons once its buttons exist. Every key press
 * is swallowed, and each hide that the program itself causes runs the subclass's FormClose.
 */
#include "config/app/KeyCaptureDialog.h"

#include "config/ui/ImageDataBaseUnit.h"
#include "config/ui/showdialog.h"
#include "core/kwHook.h"

#include <QHideEvent>
#include <QKeyEvent>
#include <QPainter>

using namespace hkt::skin;

void ShowHookMessage(const QString &title, const QString &text)
{
    // Only an exact match of the library's missing-file text is replaced; any other text is shown
    // as it came.
    const QString shown = text == QLatin1String(HOOK_LIBRARY_MISSING_TEXT)
                              ? QString::fromLatin1(HOOK_MISSING_NO_CAPTURE_TEXT)
                              : text;
    ShowInformation(TranslateText(title), TranslateText(shown));
}

TKeyCaptureDialog::TKeyCaptureDialog(QWidget *centreOn, const QRect &back, SkinImage::Mode mode)
    : SkinDialog(centreOn, 478, 292)
{
    // The background picture becomes the dialog's panel, and finishButtons later skins the buttons
    // against it.
    ImageBack = Place<SkinImage>(this, back.x(), back.y(), back.width(), back.height());
    ImageBack->setMode(mode);
    if (mode == SkinImage::Mode::Stretch)
        ImageBack->setSliceMargin(14); // the frame keeps its width when stretched
    ImageBack->setFallback([](QPainter &p, const QRectF &r) { PaintDialogBack(p, r); });
    setPanel(ImageBack);
    // With no focusable control the window itself takes the keys.
    setFocusPolicy(Qt::StrongFocus);
}

SkinLabel *TKeyCaptureDialog::addTitle(const QString &source, int pixelSize)
{
    // The title spans the width less 50 pixels on each side: 378 of the 478 pixels, centred.
    auto *l = Place<SkinLabel>(this, 50, 30, width() - 100, 31);
    l->setSourceText(source);
    l->setFont(SkinFont(QStringLiteral("Futura Std Medium"), pixelSize, true, true));
    l->setAlignment(Qt::AlignCenter);
    SetSkinStyle(l, QStringLiteral("wlabel"));
    return l;
}

SkinLabel *TKeyCaptureDialog::addPrompt(const QRect &geometry, const QString &source)
{
    auto *l = Place<SkinLabel>(this, geometry.x(), geometry.y(), geometry.width(), geometry.height());
    l->setSourceText(source);
    l->setFont(SkinFont(QStringLiteral("Myriad Pro"), 13, true));
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setWordWrap(true);
    SetSkinStyle(l, QStringLiteral("MYLABEL"));
    return l;
}

QLineEdit *TKeyCaptureDialog::addKeyBox(QWidget *parent, const QRect &geometry)
{
    // The parent is passed in, so a box can sit on a child widget rather than on the dialog
    // itself.
    auto *box = Place<QLineEdit>(parent, geometry.x(), geometry.y(), geometry.width(), geometry.height());
    box->setReadOnly(true);
    // With no focus the box never takes keys away from the recording.
    box->setFocusPolicy(Qt::NoFocus);
    box->setAlignment(Qt::AlignCenter);
    SetSkinStyle(box, QStringLiteral("COMBOKEY"));
    return box;
}

void TKeyCaptureDialog::finishButtons(std::initializer_list<StateButton *> buttons)
{
    for (StateButton *b : buttons)
        b->setFocusPolicy(Qt::NoFocus);
    // Must run after the buttons are created; their pictures are loaded from the global image
    // database against ImageBack.
    AssignDialogSkin(GlobalImageDataBase(), buttons, ImageBack);
}

// The event is not passed on to the base class's handler, so Escape and Enter are never treated as
// answers.
void TKeyCaptureDialog::keyPressEvent(QKeyEvent *e)
{
    // Every key is for the recording; none answers the dialog.
    e->accept();
}

void TKeyCaptureDialog::hideEvent(QHideEvent *e)
{
    // A window the system hides (minimised) is not closed.
    if (!e->spontaneous())
        FormClose();
    // The base class still sees every hide, spontaneous or not.
    SkinDialog::hideEvent(e);
}
