/*
 * Extends the message dialog with a second text below the first, which ShowDialog2 shows modally
 * with OK and CANCEL. The constructor reshapes the base layout, widens CANCEL and re-centres the
 * pair, then registers both texts with PlaceText.
 */
#include "config/ui/showdialog2.h"

#include <QApplication>

#include <memory>

using namespace hkt::skin;

TFrmDialog2::TFrmDialog2(QWidget *centreOn) : TFrmDialog(centreOn)
{
    setObjectName(QStringLiteral("FrmDialog2"));
    Btnimage->setGeometry(13, 81, 126, 115);
    LabelText2 = new SkinLabel(this);
    LabelText2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LabelText2->setWordWrap(true);
    SetSkinStyle(LabelText2, QStringLiteral("mylabel"));
    BTNCANCEL->setGeometry(BTNCANCEL->x(), 210, 110, 34);
    centreButtonPair(BTNOK, BTNCANCEL);
    // The first text ends where the second begins: it keeps its box.
    const QRect first(121, 95, 301, 46), second(123, 147, 280, 40);
    // The room ends at this box's own bottom (95 + 46 = 141), so this text never grows and can
    // only take a smaller font.
    PlaceText(LabelText, first, 13, first.bottom() + 1);
    // The second text may grow from 40 to 55 pixels, since 210 - 8 - 147 = 55.
    PlaceText(LabelText2, second, 13, BTNOK->y() - TextGapAboveButtons);
}

int ShowDialog2(const QString &ATitle, const QString &AText, const QString &AText2)
{
    const auto form = std::make_unique<TFrmDialog2>(hkt::skin::DialogCentreWindow());
    form->FCreateByOther = true;
    form->LabelTitle->setSourceText(ATitle);
    form->LabelText->setSourceText(AText);
    form->LabelText2->setSourceText(AText2);
    form->NameWindowAfterTitle();
    return form->runModal();
}
