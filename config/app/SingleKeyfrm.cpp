/*
 * Builds the single-key dialog and ties it to a keyboard hook. Showing the dialog starts the
 * hook's single-key recording, each recorded key overwrites both FSingleKey and the text box, and
 * closing stops the recording. ShowSingleKeyDialog copies the caller's record in, shows its key as
 * text, runs the dialog modally and copies the record back out.
 */
#include "config/app/SingleKeyfrm.h"

#include "core/kwKeyCode.h"


#include <memory>

using namespace hkt::skin;

TFrmSingleKey::TFrmSingleKey(QWidget *centreOn)
    : TKeyCaptureDialog(centreOn, QRect(5, 5, 468, 282), SkinImage::Mode::Stretch)
{
    setObjectName(QStringLiteral("FrmSingleKey"));
    TextSingle = addKeyBox(this, QRect(76, 140, 301, 27));
    TextSingle->setObjectName(QStringLiteral("TextSingle"));
    Label1 = addPrompt(QRect(44, 83, 381, 34),
                       QStringLiteral("PLEASE ENTER A SINGLE KEY, IT CAN BE A ANY KEY ON THE KEYBOARD"));
    BTNCANCEL = addCommandButton(QRect(226, 210, 100, 34), QStringLiteral("CANCEL"), ResultCancel,
                                 QStringLiteral("BTNCANCEL"));
    BTNOK = addCommandButton(QRect(130, 210, 94, 34), QStringLiteral("OK"), ResultOK, QStringLiteral("BTNOK"));
    centreButtonPair(BTNOK, BTNCANCEL);
    Label2 = addTitle(QStringLiteral("ASSIGN ONE KEYBOARD KEY"), 16);
    finishButtons({BTNOK, BTNCANCEL});

    // Only the key, its extended flag and the hook's text go on; the second argument, the state
    // and the trailing bool are dropped.
    kwHook.OnRecordKeyboardSingleKey = [this](int Key, uint32_t, int, int AKeyExtended,
                                              const QString &SingleKeyString, bool &) {
        kwHookRecordKeyboardSingleKey(Key, AKeyExtended, SingleKeyString);
    };
}

void TFrmSingleKey::ShowSingleKeyText()
{
    TextSingle->setText(GetKeyDescriptionByVK(FSingleKey.nKeyValue1, FSingleKey.nKey1Extended));
}

void TFrmSingleKey::showEvent(QShowEvent *e)
{
    TKeyCaptureDialog::showEvent(e);
    // Recording starts only once the dialog is shown, after the base class has handled the show.
    kwHook.RecordKeyboardSingleKey();
}

void TFrmSingleKey::FormClose()
{
    kwHook.StopRecordKeyboardSingleKey();
}

void TFrmSingleKey::kwHookRecordKeyboardSingleKey(int Key, int AKeyExtended, const QString &SingleKeyString)
{
    TextSingle->setText(SingleKeyString);
    // Both values are cast to uint16_t to fit the record's fields.
    FSingleKey.nKeyValue1 = static_cast<uint16_t>(Key);
    FSingleKey.nKey1Extended = static_cast<uint16_t>(AKeyExtended);
}

int ShowSingleKeyDialog(TSINGLEKEYINFO &ASingleKey)
{
    const auto form = std::make_unique<TFrmSingleKey>(hkt::skin::DialogCentreWindow());
    form->FCreateByOther = true;
    // Without the hook library no key can reach the dialog: its component
    // has said so, and a dialog waiting for a key it never gets stays shut.
    if (!form->kwHook.DLLLoaded())
        return SkinDialog::ResultCancel;
    form->FSingleKey = ASingleKey;
    form->ShowSingleKeyText();
    const int result = form->runModal();
    // Copied back whatever runModal returned, so a cancelled dialog still hands back any key
    // recorded before it closed.
    ASingleKey = form->FSingleKey;
    return result;
}
