#include "gui/widgets/ChineseFonts.h"

#include <QFont>
#include <QStringList>

void ChineseFonts::install() {
    // Song and Kai are serif faces, Hei a sans face; the Noto families are installed with
    // fonts-noto-cjk, DejaVu is the last resort. Tahoma is the dialogs' Latin face.
    const QStringList serif = {QStringLiteral("Noto Serif CJK SC"),
                               QStringLiteral("Noto Serif CJK TC"),
                               QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Serif")};
    const QStringList sans = {QStringLiteral("Noto Sans CJK SC"),
                              QStringLiteral("Noto Sans CJK TC"), QStringLiteral("DejaVu Sans")};
    for (const QString& name : {QStringLiteral(u"宋体"), QStringLiteral("SimSun"),
                                QStringLiteral(u"楷体"), QStringLiteral("KaiTi")}) {
        if (QFont::substitutes(name).isEmpty())
            QFont::insertSubstitutions(name, serif);
    }
    for (const QString& name :
         {QStringLiteral(u"黑体"), QStringLiteral("SimHei"), QStringLiteral("Tahoma")}) {
        if (QFont::substitutes(name).isEmpty())
            QFont::insertSubstitutions(name, sans);
    }
}
