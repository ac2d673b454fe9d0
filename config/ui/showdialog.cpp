/*
 * Builds the suite's message dialog at fixed pixel places in a 478 by 292 window and keeps its
 * texts fitted to their boxes. The constructor lays out the widgets and registers each text label
 * with PlaceText. PlaceText records a box and its room per label in FTextPlaces, and FitText
 * refits the label whenever its shown text changes and again on every show. ShowDialog and
 * ShowInformation build a window that lives only for one modal run, while OpenInformation leaves
 * one open that deletes itself once finished.
 */
#include "config/ui/showdialog.h"

#include "config/ui/ImageDataBaseUnit.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>

using namespace hkt::skin;

TFrmDialog::TFrmDialog(QWidget *centreOn) : SkinDialog(centreOn, 478, 292)
{
    setObjectName(QStringLiteral("FrmDialog"));
    const QString body = QStringLiteral("Myriad Pro");

    ImageBack = Place<SkinImage>(this, 5, 5, 468, 282);
    ImageBack->setSliceMargin(14); // the frame keeps its width when stretched
    ImageBack->setFallback([](QPainter &p, const QRectF &r) { PaintDialogBack(p, r); });

    sdf234234 = Place<SkinLabel>(this, 20, 10, 478 - 40, 26);
    sdf234234->setFont(SkinFont(body, 14, true));

    LabelTitle = Place<SkinLabel>(this, 50, 36, 478 - 100, 31);
    LabelTitle->setFont(SkinFont(QStringLiteral("Futura Std Medium"), 16, true, true));
    LabelTitle->setAlignment(Qt::AlignCenter);
    SetSkinStyle(LabelTitle, QStringLiteral("wlabel"));

    Btnimage = Place<SkinImage>(this, 20, 83, 125, 115);
    SetSkinStyle(Btnimage, QStringLiteral("myiconwarning"));
    // The sign sits left in its box, clear of the text that starts at 123.
    Btnimage->setFallback([](QPainter &p, const QRectF &r) {
        // The sign's box loses 26 pixels of width and 8 at top and bottom: the 125 by 115 box
        // becomes 99 by 99.
        PaintWarningIcon(p, QRectF(r.left(), r.top() + 8, r.width() - 26, r.height() - 16));
    });

    LabelText = new SkinLabel(this);
    LabelText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LabelText->setWordWrap(true);
    SetSkinStyle(LabelText, QStringLiteral("mylabel"));

    BTNOK = addCommandButton(QRect(130, 210, 94, 34), QStringLiteral("OK"), ResultOK, QStringLiteral("BTNOK"));
    BTNCANCEL = addCommandButton(QRect(226, 210, 100, 34), QStringLiteral("CANCEL"), ResultCancel,
                                 QStringLiteral("BTNCANCEL"));
    centreButtonPair(BTNOK, BTNCANCEL);
    setPanel(ImageBack);
    // Room ends 8 above OK, at 210 - 8 = 202, so the 96-high box starting at 83 may grow to 119
    // pixels.
    PlaceText(LabelText, QRect(123, 83, 284, 96), 14, BTNOK->y() - TextGapAboveButtons);

    FormCreate();
}

void TFrmDialog::FormCreate()
{
    AssignDialogSkin(GlobalImageDataBase(), {BTNOK, BTNCANCEL}, ImageBack);
}

void TFrmDialog::PlaceText(SkinLabel *label, const QRect &box, int pixelSize, int roomBottom)
{
    auto place = std::find_if(FTextPlaces.begin(), FTextPlaces.end(),
                              [label](const TTextPlace &p) { return p.Label == label; });
    // RoomBottom is at least the box's own bottom edge, so the room is never less than the box
    // height and the clamp in FitText always has a valid range.
    const TTextPlace wanted{label, box, pixelSize, std::max(roomBottom, box.bottom() + 1)};
    if (place == FTextPlaces.end()) {
        // Places are only ever added: the index stays the label's.
        const std::size_t index = FTextPlaces.size();
        // An index is captured rather than a pointer because the vector may reallocate when later
        // places are appended.
        connect(label, &SkinLabel::shownTextChanged, this, [this, index] { FitText(FTextPlaces[index]); });
        place = FTextPlaces.insert(FTextPlaces.end(), wanted);
    } else {
        *place = wanted;
    }
    FitText(*place);
}

void TFrmDialog::FitText(const TTextPlace &place)
{
    SkinLabel *label = place.Label;
    // Measured in the face the style file gives, the one that is drawn.
    label->ensurePolished();
    const int room = place.RoomBottom - place.Box.top();
    int needed = 0;
    // The font shrinks one pixel at a time until the wrapped height fits or size 10 is reached; a
    // text at size 10 may still need more than the room.
    for (int px = place.PixelSize;; --px) {
        label->setFont(SkinFont(QStringLiteral("Myriad Pro"), px));
        needed = label->text().isEmpty() ? 0 : label->heightForWidth(place.Box.width());
        if (needed <= room || px <= SmallestTextPx)
            break;
    }
    // The box grows by the excess height but never past the room: with room 119 and box 96, a text
    // needing 110 grows by 14 and one needing 150 only by 23.
    const int grown = std::clamp(needed - place.Box.height(), 0, room - place.Box.height());
    label->setGeometry(place.Box.adjusted(0, 0, 0, grown));
}

void TFrmDialog::showEvent(QShowEvent *e)
{
    // The style sheet may have changed the face since the text was set.
    for (const TTextPlace &place : FTextPlaces)
        FitText(place);
    SkinDialog::showEvent(e);
}

void TFrmDialog::NameWindowAfterTitle()
{
    setWindowTitle(LabelTitle->text());
}

void TFrmDialog::ShowOkOnly()
{
    BTNCANCEL->hide();
    // OK keeps its height and moves to the horizontal middle: (478 - 94) / 2 = 192 in this window.
    BTNOK->move((width() - BTNOK->width()) / 2, BTNOK->y());
}

int ShowDialog(const QString &ATitle, const QString &AText)
{
    return ShowDialog(ATitle, AText, TDialogButtons::OkCancel);
}

int ShowDialog(const QString &ATitle, const QString &AText, TDialogButtons AButtons, TDialogDismissal ADismissal)
{
    const auto form = std::make_unique<TFrmDialog>(hkt::skin::DialogCentreWindow());
    form->FCreateByOther = true;
    form->LabelTitle->setSourceText(ATitle);
    form->LabelText->setSourceText(AText);
    // The window title copies the title label, so this call comes after the title is set.
    form->NameWindowAfterTitle();
    if (AButtons == TDialogButtons::OkOnly)
        form->ShowOkOnly();
    return form->runModal(ADismissal == TDialogDismissal::Tell);
}

void ShowInformation(const QString &ATitle, const QString &AText)
{
    ShowDialog(ATitle, AText, TDialogButtons::OkOnly);
}

TFrmDialog *OpenInformation(const QString &ATitle, const QString &AText, QWidget *centreOn)
{
    auto *form = new TFrmDialog(centreOn);
    form->FCreateByOther = true;
    form->LabelTitle->setSourceText(ATitle);
    form->LabelText->setSourceText(AText);
    form->NameWindowAfterTitle();
    form->ShowOkOnly();
    form->setModal(false);
    // The window deletes itself through the event loop once finished, so the returned pointer is
    // good only until then.
    QObject::connect(form, &QDialog::finished, form, &QObject::deleteLater);
    form->show();
    return form;
}
