/*
 * Shows a small modal dialog that asks for the name of a new macro and hands it back to its
 * caller. The constructor places the background, captions, name box and OK/CANCEL buttons, and it
 * filters the name box's keys so that Enter behaves like OK. The name reaches FMacroName only
 * through BTNOKClick, which runs on an OK click or on an Enter release in the box. ShowCreateMacro
 * builds the dialog, seeds the box with earlier text, runs it modally and returns both the result
 * and FMacroName.
 */
#include "config/app/macrocreat.h"

#include "config/ui/ImageDataBaseUnit.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QPainter>

#include <memory>

using namespace hkt::skin;

// Keeps at most MacroNameMaxLength UTF-16 units. If the last kept unit is a high surrogate it is
// dropped too, so a surrogate pair is never cut in half; such a name ends up one unit shorter than
// the limit.
QString CutMacroName(const QString &text)
{
    if (text.size() <= MacroNameMaxLength)
        return text;
    int n = MacroNameMaxLength;
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

TFrmCreat::TFrmCreat(QWidget *centreOn) : SkinDialog(centreOn, 478, 292)
{
    setObjectName(QStringLiteral("FrmCreat"));
    const QString body = QStringLiteral("Myriad Pro");

    ImageBack = Place<SkinImage>(this, 5, 5, 468, 282);
    ImageBack->setMode(SkinImage::Mode::Fit);
    ImageBack->setFallback([](QPainter &p, const QRectF &r) { PaintDialogBack(p, r); });
    // The blue glow around the background picture.
    auto *glow = new QGraphicsDropShadowEffect(ImageBack);
    glow->setColor(QColor::fromRgba(0xFF065CD5));
    glow->setOffset(0, 0);
    glow->setBlurRadius(10);
    ImageBack->setGraphicsEffect(glow);

    Label3 = Place<SkinLabel>(this, 126, 38, 208, 32);
    Label3->setSourceText(QStringLiteral("CREATE MACRO"));
    Label3->setFont(SkinFont(QStringLiteral("Futura Std Medium"), 21, true, true));
    Label3->setAlignment(Qt::AlignCenter);
    SetSkinStyle(Label3, QStringLiteral("wlabel"));

    Label4 = Place<SkinLabel>(this, 26, 107, 198, 25);
    Label4->setSourceText(QStringLiteral("NEW MACRO NAME:"));
    Label4->setFont(SkinFont(body, 16));
    Label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetSkinStyle(Label4, QStringLiteral("wlabel"));

    TextboxMacroName = Place<QLineEdit>(this, 238, 109, 184, 25);
    TextboxMacroName->setObjectName(QStringLiteral("TextboxMacroName"));
    SetSkinStyle(TextboxMacroName, QStringLiteral("Nametextboxstyle"));
    // The dialog's eventFilter sees the name box's keys first, which is how Enter commits the
    // name.
    TextboxMacroName->installEventFilter(this);

    BTNOK = addCommandButton(QRect(130, 225, 94, 34), QStringLiteral("OK"), ResultOK, QStringLiteral("BTNOK"));
    BTNCANCEL = addCommandButton(QRect(240, 225, 100, 34), QStringLiteral("CANCEL"), ResultCancel,
                                 QStringLiteral("BTNCANCEL"));
    centreButtonPair(BTNOK, BTNCANCEL);
    setPanel(ImageBack);
    // The modal result only ends the modal loop once this click is handled,
    // so the name is taken before the show routine reads it.
    connect(BTNOK, &StateButton::clicked, this, &TFrmCreat::BTNOKClick);

    // The text box is first in the tab order.
    setTabOrder(TextboxMacroName, BTNOK);
    setTabOrder(BTNOK, BTNCANCEL);

    FormCreate();
}

void TFrmCreat::FormCreate()
{
    AssignDialogSkin(GlobalImageDataBase(), {BTNOK, BTNCANCEL}, ImageBack);
}

void TFrmCreat::BTNOKClick()
{
    FMacroName = CutMacroName(TextboxMacroName->text());
}

// Works on the top-level window and restores it if minimised. It returns whether the window really
// became active, since the platform may refuse raise and activateWindow.
bool TFrmCreat::ForceForegroundWindow(QWidget *AWindow)
{
    if (!AWindow)
        return false;
    QWidget *w = AWindow->window();
    if (w->isMinimized())
        w->showNormal();
    if (w->isActiveWindow())
        return true;
    w->raise();
    w->activateWindow();
    return w->isActiveWindow();
}

void TFrmCreat::FormActivate()
{
    TextboxMacroName->setFocus(Qt::OtherFocusReason);
}

void TFrmCreat::showEvent(QShowEvent *e)
{
    SkinDialog::showEvent(e);
    ForceForegroundWindow(this);
    // The focus is set now too: a platform that never reports the window as
    // active still types into the name box.
    FormActivate();
}

bool TFrmCreat::event(QEvent *e)
{
    const bool r = SkinDialog::event(e);
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return r;
}

// Both Enter events are consumed, so neither the line edit nor the dialog acts on them. The name
// is taken only on a release after a press in this box, and auto-repeat releases are ignored. An
// Enter pressed before the dialog opened therefore cannot close it when released.
bool TFrmCreat::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == TextboxMacroName && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)) {
        const auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (e->type() == QEvent::KeyPress) {
                FEnterDown = true;
            } else if (!k->isAutoRepeat() && FEnterDown) {
                FEnterDown = false;
                BTNOKClick();
                done(ResultOK);
            }
            return true;
        }
    }
    return SkinDialog::eventFilter(watched, e);
}

int ShowCreateMacro(QString &AMacroName, const QString &AMacroPath, const QString &ATyped)
{
    // FMacroName is read after the modal loop, whatever the result. Only BTNOKClick writes it. The
    // form is deleted on return.
    const auto form = std::make_unique<TFrmCreat>(hkt::skin::DialogCentreWindow());
    form->FCreateByOther = true;
    form->FMacroPath = AMacroPath;
    form->TextboxMacroName->setText(ATyped);
    // Text handed back by the caller, such as a rejected name, is all selected so that typing
    // replaces it.
    form->TextboxMacroName->selectAll();
    const int result = form->runModal();
    AMacroName = form->FMacroName;
    return result;
}
