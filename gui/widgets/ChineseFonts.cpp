#include "gui/widgets/ChineseFonts.h"

#include <QFont>
#include <QStringList>

void ChineseFonts::install() {
    // Three faces a member tells apart: Song is a serif face, Kai a brush face, Hei a sans face.
    // The Noto families come with fonts-noto-cjk, AR PL UKai with fonts-arphic-ukai; DejaVu is
    // the last resort. Tahoma is the dialogs' Latin face.
    const QStringList song = {QStringLiteral("Noto Serif CJK SC"),
                              QStringLiteral("Noto Serif CJK TC"), QStringLiteral("DejaVu Serif")};
    const QStringList kai = {QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UKai TW"),
                             QStringLiteral("Noto Serif CJK SC"), QStringLiteral("DejaVu Serif")};
    const QStringList hei = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK TC"),
                             QStringLiteral("DejaVu Sans")};
    const struct {
        QStringList names;
        const QStringList& families;
    } groups[] = {
        {{QStringLiteral(u"宋体"), QStringLiteral("SimSun")}, song},
        {{QStringLiteral(u"楷体"), QStringLiteral("KaiTi")}, kai},
        {{QStringLiteral(u"黑体"), QStringLiteral("SimHei"), QStringLiteral("Tahoma")}, hei},
    };
    for (const auto& group : groups) {
        for (const QString& name : group.names) {
            if (QFont::substitutes(name).isEmpty())
                QFont::insertSubstitutions(name, group.families);
        }
    }
}

QFont ChineseFonts::song(int pointSize) {
    QFont font(QStringLiteral(u"宋体"));
    font.setPointSize(pointSize);
    return font;
}

QFont ChineseFonts::boldSong(int pointSize) {
    QFont font = song(pointSize);
    font.setBold(true);
    return font;
}

QFont ChineseFonts::songPixels(int pixelSize) {
    QFont font(QStringLiteral(u"宋体"));
    font.setPixelSize(pixelSize);
    return font;
}

QFont ChineseFonts::tahoma(int pixelSize) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    return font;
}
