/*
 * Builds the key-combination dialog, which works like the single-key one. A shown dialog records
 * through its keyboard hook, and every recorded combination overwrites FComboKey's two keys and
 * modifier along with the text box; closing stops the recording. ComboKeyText turns a stored
 * record back into text, which prefills the box before the modal run, and ShowComboKeyDialog
 * copies the record in and back out around that run.
 */
#include "config/app/combofrm.h"

#include "core/kwKeyCode.h"


#include <memory>

using namespace hkt::skin;

QString ComboKeyText(const TCOMBOKEYINFO &AComboKey)
{
    QString text;
    const QString d1 = GetKeyDescriptionByVK(AComboKey.nKeyValue1, AComboKey.nKey1Extended);
    // The modifier text is put only in front of a first key that has a description; with none, the
    // modifier is left out too.
    if (!d1.isEmpty())
        text = GetModifierText(static_cast<uint8_t>(AComboKey.nModifier)) + d1;
    const QString d2 = GetKeyDescriptionByVK(AComboKey.nKeyValue2, AComboKey.nKey2Extended);
    // This part does not depend on the first: a record with only a second-key description gives
    // "+" followed by that description, the leading plus included.
    if (!d2.isEmpty())
        text += QLatin1Char('+') + d2;
    return text;
}

TFrmCombo::TFrmCombo(QWidget *centreOn)
    : TKeyCaptureDialog(centreOn, QRect(0, 0, 478, 292), SkinImage::Mode::Stretch)
{
    setObjectName(QStringLiteral("FrmCombo"));
    TextCombo = addKeyBox(this, QRect(78, 148, 301, 27));
    TextCombo->setObjectName(QStringLiteral("TextCombo"));
    BtnOK = addCommandButton(QRect(122, 225, 94, 34), QStringLiteral("OK"), ResultOK, QStringLiteral("BtnOK"));
    Label1 = addPrompt(QRect(42, 81, 394, 47),
                       QStringLiteral("PLEASE ENTER THE KEY COMBINATION, IT CAN BE A WIN, CTRL, SHIFT, ALT + ANY OF "
                                      "THE KEYBOARD KEYS."));
    BTNCANCEL = addCommandButton(QRect(226, 225, 100, 34), QStringLiteral("CANCEL"), ResultCancel,
                                 QStringLiteral("BTNCANCEL"));
    Label2 = addTitle(QStringLiteral("ASSIGN COMBO KEY"), 16);
    centreButtonPair(BtnOK, BTNCANCEL);
    finishButtons({BtnOK, BTNCANCEL});

    kwHook.OnRecordKeyboardComboKey = [this](int Key1, int Key1Extended, int Key2, int Key2Extended, int Modifier,
                                             const QString &ComboKeyString) {
        kwHookRecordKeyboardComboKey(Key1, Key1Extended, Key2, Key2Extended, Modifier, ComboKeyString);
    };
}

void TFrmCombo::ShowComboKeyText()
{
    const QString text = ComboKeyText(FComboKey);
    // An empty text leaves the box's text unchanged instead of clearing it.
    if (!text.isEmpty())
        TextCombo->setText(text);
}

void TFrmCombo::showEvent(QShowEvent *e)
{
    TKeyCaptureDialog::showEvent(e);
    // Recording starts only once the dialog is shown, after the base class has handled the show.
    kwHook.RecordKeyboardComboKey();
}

void TFrmCombo::FormClose()
{
    kwHook.StopRecordKeyboardComboKey();
}

void TFrmCombo::kwHookRecordKeyboardComboKey(int Key1, int Key1Extended, int Key2, int Key2Extended, int Modifier,
                                             const QString &ComboKeyString)
{
    TextCombo->setText(ComboKeyString);
    // Each report replaces the whole combination, so nothing of an earlier recorded combination is
    // kept.
    FComboKey.nKeyValue1 = static_cast<uint16_t>(Key1);
    FComboKey.nKey1Extended = static_cast<uint16_t>(Key1Extended);
    FComboKey.nKeyValue2 = static_cast<uint16_t>(Key2);
    FComboKey.nKey2Extended = static_cast<uint16_t>(Key2Extended);
    FComboKey.nModifier = static_cast<uint16_t>(Modifier);
}

int ShowComboKeyDialog(TCOMBOKEYINFO &AComboKey)
{
    const auto form = std::make_unique<TFrmCombo>(hkt::skin::DialogCentreWindow());
    form->FCreateByOther = true;
    // As the single-key dialog: no hook library, no key to wait for.
    if (!form->kwHook.DLLLoaded())
        return SkinDialog::ResultCancel;
    form->FComboKey = AComboKey;
    form->ShowComboKeyText();
    const int result = form->runModal();
    // Copied back whatever runModal returned, so a cancelled dialog still hands back the last
    // combination recorded.
    AComboKey = form->FComboKey;
    return result;
}
