// Renders the key dialogs and the macro name dialog with the shipped skin,
// style file and language file, in English and in Chinese. With
// HKT75_SHOT_DIR set the pictures are saved there for a person to look at.
#include "config/app/SingleKeyfrm.h"
#include "config/app/combofrm.h"
#include "config/app/fireset.h"
#include "config/app/macrocreat.h"
#include "config/app/macrofrm.h"
#include "config/ui/ImageDataBaseUnit.h"
#include "config/ui/kwLanguage.h"
#include "config/ui/showdialog2.h"

#include <QApplication>
#include <QDir>

#include <cstdlib>

#include <gtest/gtest.h>

using namespace hkt::skin;

namespace {

class DialogGallery : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        qApp->setStyleSheet(LoadStyleFile(QStringLiteral(HKT75_BIN_DIR)));
        GlobalImageDataBase().SetImageBasePath(QStringLiteral(HKT75_BIN_DIR "/images/0409"));
        lang.SetLang(QString::fromLatin1(GetParam()));
    }
    void TearDown() override
    {
        lang.SetLang(QStringLiteral("en"));
        qApp->setStyleSheet(QString());
    }

    void save(QWidget &w, const char *name)
    {
        w.show();
        const QImage shot = w.grab().toImage();
        ASSERT_EQ(shot.size(), QSize(478, 292));
        const QString dir = qEnvironmentVariable("HKT75_SHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            shot.save(QStringLiteral("%1/%2-%3.png").arg(dir, QLatin1String(name), QLatin1String(GetParam())));
        }
        w.hide();
    }

    TkwLanguage lang{nullptr, QStringLiteral(HKT75_BIN_DIR)};
};

} // namespace

TEST_P(DialogGallery, KeyDialogsAndNameDialog)
{
    TFrmSingleKey single;
    single.FSingleKey.nKeyValue1 = 0x41;
    single.ShowSingleKeyText();
    save(single, "singlekey");

    TFrmCombo combo;
    combo.FComboKey.nKeyValue1 = 0x43;
    combo.FComboKey.nModifier = 3;
    combo.ShowComboKeyText();
    save(combo, "combokey");

    TFrmFire fire;
    fire.FAdvFireKeyInfo.KeyCode = 4;
    fire.FAdvFireKeyInfo.KeyValue.nKeyValue1 = 0x41;
    fire.FAdvFireKeyInfo.nLoopCount = 5;
    fire.FAdvFireKeyInfo.DelyValue = 30;
    save(fire, "fire");

    TFrmCreat create;
    create.TextboxMacroName->setText(QStringLiteral("Reload 1"));
    save(create, "createmacro");

    // Every caption is translated where the language has a translation.
    if (QLatin1String(GetParam()) == QLatin1String("0804")) {
        EXPECT_NE(single.Label2->text(), single.Label2->sourceText());
        EXPECT_NE(fire.RadioButton4->text(), QStringLiteral("Keyboard Key:"));
        EXPECT_NE(fire.Expander2->title(), QStringLiteral("Options"));
        EXPECT_NE(create.Label4->text(), create.Label4->sourceText());
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogGallery, ::testing::Values("en", "0804"));

// The OK and CANCEL pair of every small dialog stands in the middle of its
// width; without a compositor each is cut to its rounded panel, so neither a
// black rim nor black corners show around it.
TEST(SmallDialogs, TheButtonPairIsCentredAndTheWindowIsItsRoundedPanel)
{
    TFrmDialog question;
    TFrmDialog2 question2;
    TFrmSingleKey single;
    TFrmCombo combo;
    TFrmFire fire;
    TFrmCreat name;
    TkwMacroSetClass macros;
    TFrmMacro manager(macros);
    const struct
    {
        const char *name;
        SkinDialog *dialog;
        StateButton *ok, *cancel;
        QRect panel;
    } dialogs[] = {
        {"question", &question, question.BTNOK, question.BTNCANCEL, QRect(5, 5, 468, 282)},
        {"question of two texts", &question2, question2.BTNOK, question2.BTNCANCEL, QRect(5, 5, 468, 282)},
        {"single key", &single, single.BTNOK, single.BTNCANCEL, QRect(5, 5, 468, 282)},
        {"combination", &combo, combo.BtnOK, combo.BTNCANCEL, QRect(0, 0, 478, 292)},
        {"rapid fire", &fire, fire.BTNOK, fire.BTNCANCEL, QRect(0, 0, 478, 292)},
        // Its back picture is fitted into the box, narrower than it.
        {"macro name", &name, name.BTNOK, name.BTNCANCEL, QRect(8, 5, 462, 282)},
        {"macro manager", &manager, nullptr, nullptr, manager.rect().adjusted(5, 5, -5, -5)},
    };
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.name);
        if (d.ok) {
            const int middle = (d.ok->geometry().left() + d.cancel->geometry().right() + 1) / 2;
            EXPECT_LE(std::abs(2 * middle - d.dialog->width()), 1) << middle;
        }
        EXPECT_EQ(d.dialog->panelRect(), d.panel);
        d.dialog->show();
        ASSERT_FALSE(d.dialog->isTranslucent()) << "offscreen nothing composites";
        const QRegion shape = d.dialog->mask();
        const QRect p = d.panel;
        // Inside: the panel's edges half-way along, and just inside each
        // rounded corner; outside: the rim and the corners' tips.
        for (const QPoint &in : {QPoint(p.left(), p.center().y()), QPoint(p.right(), p.center().y()),
                                 QPoint(p.center().x(), p.top()), QPoint(p.center().x(), p.bottom()),
                                 p.topLeft() + QPoint(3, 3), p.bottomRight() - QPoint(3, 3)})
            EXPECT_TRUE(shape.contains(in)) << in.x() << "," << in.y();
        for (const QPoint &out : {p.topLeft(), p.topRight(), p.bottomLeft(), p.bottomRight(), QPoint(0, 0),
                                  QPoint(p.left() - 1, p.center().y()), QPoint(p.right() + 1, p.center().y())})
            EXPECT_FALSE(shape.contains(out)) << out.x() << "," << out.y();
        d.dialog->hide();
    }
}
