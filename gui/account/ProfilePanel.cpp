/*
 * Builds a profile view on a five-column grid: columns 0 and 2 hold prompts, columns 1 and 3 hold
 * values, and column 4 is the right margin. mRow and mColumn act as a cursor for the next widget.
 * Half-line rows alternate between the left and right pairs, while sections, notes, URL rows and
 * whole-line rows first close an open half line. Each value label goes into mValues, which lets
 * clearValues, value() and showLabels reach it later by object name.
 */
#include "gui/account/ProfilePanel.h"

#include "gui/widgets/ChineseFonts.h"
#include "gui/widgets/ClickableLabel.h"
#include "platform/UrlOpener.h"

#include <QGridLayout>
#include <QLabel>
#include <QPalette>

const QColor ProfilePanel::Blue = QColor(0, 0, 255);
const QColor ProfilePanel::Red = QColor(255, 0, 0);
const QColor ProfilePanel::Maroon = QColor(128, 0, 0);

namespace {

QString colorRule(const QColor& color) {
    // QColor::name() gives "#rrggbb", so Red becomes "QLabel { color: #ff0000; }".
    return QStringLiteral("QLabel { color: %1; }").arg(color.name());
}

}  // namespace

ProfilePanel::ProfilePanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlBaseInfo"));
    // A plain QWidget paints a style-sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    // The panel's own colour holds under any style sheet.
    setStyleSheet(QStringLiteral("#pnlBaseInfo { background-color: rgb(231, 244, 254); }"));
    setFont(ChineseFonts::songPixels(13));
    mGrid = new QGridLayout(this);
    // No side margins, so a band reaches both edges; the last column keeps the right margin.
    mGrid->setContentsMargins(0, 12, 0, 12);
    mGrid->setHorizontalSpacing(6);
    mGrid->setVerticalSpacing(7);
    // The value columns 1 and 3 share the spare width equally, and the prompts keep their natural
    // width.
    mGrid->setColumnStretch(1, 1);
    mGrid->setColumnStretch(3, 1);
    // Column 4 stays empty. Its 18 px minimum plus the 6 px spacing before it gives the right gap
    // of Margin, 24 px.
    mGrid->setColumnMinimumWidth(4, Margin - 6);
}

QLabel* ProfilePanel::addSection(const QString& title, const char* name, bool band) {
    // A section always starts on a fresh line, so an open left half line is closed first.
    if (mColumn != 0) {
        ++mRow;
        mColumn = 0;
    }
    auto* label = new QLabel(title, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(14);
    label->setFont(bold);
    // The band's left padding and the plain title's indent both equal Margin, lining titles up
    // with the left prompts.
    if (band) {
        label->setStyleSheet(
            QStringLiteral("QLabel { background-color: rgb(198, 225, 250); color: #000000;"
                           " padding: 3px 0px 3px %1px; }")
                .arg(Margin));
    } else {
        label->setIndent(Margin);
    }
    // Spans all five columns, so a band runs from edge to edge.
    mGrid->addWidget(label, mRow, 0, 1, 5);
    // A title in row 0 gets no extra height; each later title row is at least 30 px tall, which
    // spaces the sections apart.
    if (mRow > 0)
        mGrid->setRowMinimumHeight(mRow, 30);
    ++mRow;
    return label;
}

QLabel* ProfilePanel::makeValue(const char* name, const QColor& color, bool bold) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(colorRule(color));
    if (bold) {
        QFont f = font();
        f.setBold(true);
        label->setFont(f);
    }
    // Only labels recorded here are reached by clearValues, value() and showLabels; prompts and
    // titles are not recorded.
    mValues.append(label);
    return label;
}

QLabel* ProfilePanel::makePrompt(const QString& prompt, int column) {
    auto* caption = new QLabel(prompt, this);
    caption->setTextFormat(Qt::PlainText);
    caption->setStyleSheet(QStringLiteral("QLabel { color: #808080; }"));
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Only left-column prompts get the left margin; a right-column prompt follows the left value
    // with just the grid spacing.
    if (column == 0)
        caption->setContentsMargins(Margin, 0, 0, 0);
    return caption;
}

QLabel* ProfilePanel::addRow(const QString& prompt, const char* name, const QColor& color,
                             bool bold, int wrapWidth, bool wholeLine) {
    QLabel* label = makeValue(name, color, bold);
    // A wrap width makes the row take a whole line even when wholeLine is false.
    const bool whole = wholeLine || wrapWidth > 0;
    if (whole && mColumn != 0) {
        ++mRow;
        mColumn = 0;
    }
    mGrid->addWidget(makePrompt(prompt, mColumn), mRow, mColumn);
    if (whole) {
        if (wrapWidth > 0) {
            // The label takes the cell's width up to the wrap width, so it wraps there.
            label->setWordWrap(true);
            label->setMaximumWidth(wrapWidth);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // Spans columns 1 to 3, so a whole-line value also uses the right prompt column.
            mGrid->addWidget(label, mRow, 1, 1, 3);
        } else {
            mGrid->addWidget(label, mRow, 1, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);
        }
        ++mRow;
        return label;
    }
    // Centred on the line: a value in Latin letters has a lower line than the Chinese prompt.
    mGrid->addWidget(label, mRow, mColumn + 1, Qt::AlignLeft | Qt::AlignVCenter);
    // Half-line rows fill left and then right; for example, three in a row from a fresh line land
    // at (r,0), (r,2) and (r+1,0).
    if (mColumn == 0) {
        mColumn = 2;
    } else {
        mColumn = 0;
        ++mRow;
    }
    return label;
}

ClickableLabel* ProfilePanel::addUrlRow(const QString& prompt, const char* name) {
    // Kept in mUrl, which the hover lambdas and openAddress read.
    mUrl = new ClickableLabel(this);
    mUrl->setObjectName(QString::fromLatin1(name));
    mUrl->setTextFormat(Qt::PlainText);
    mUrl->setCursor(Qt::PointingHandCursor);
    mUrl->setStyleSheet(colorRule(Qt::black));
    mValues.append(mUrl);
    // With mUrl as the context object, the connection ends when the label is destroyed.
    connect(mUrl, &ClickableLabel::entered, mUrl, [this] { mUrl->setStyleSheet(colorRule(Red)); });
    connect(mUrl, &ClickableLabel::left, mUrl,
            [this] { mUrl->setStyleSheet(colorRule(Qt::black)); });
    connect(mUrl, &ClickableLabel::clicked, this, &ProfilePanel::openAddress);
    if (mColumn != 0) {
        ++mRow;
        mColumn = 0;
    }
    mGrid->addWidget(makePrompt(prompt, 0), mRow, 0);
    mGrid->addWidget(mUrl, mRow, 1, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);
    ++mRow;
    return mUrl;
}

QLabel* ProfilePanel::addNote(const char* name, const QColor& color) {
    if (mColumn != 0) {
        ++mRow;
        mColumn = 0;
    }
    QLabel* label = makeValue(name, color, false);
    label->setIndent(Margin);
    // Spans four columns, leaving column 4 as the margin, and is top-aligned so a note of several
    // lines starts at its row's top.
    mGrid->addWidget(label, mRow, 0, 1, 4, Qt::AlignLeft | Qt::AlignTop);
    ++mRow;
    return label;
}

void ProfilePanel::clearValues() {
    // Titles and prompts keep their text; only the recorded value labels are emptied.
    for (QLabel* label : mValues)
        label->clear();
}

QLabel* ProfilePanel::value(const char* name) const {
    const QString wanted = QString::fromLatin1(name);
    // Linear scan by object name: the first match wins, and nullptr is returned when no label has
    // that name.
    for (QLabel* label : mValues) {
        if (label->objectName() == wanted)
            return label;
    }
    return nullptr;
}

void ProfilePanel::showLabels(const ProfileRules::Labels& labels) {
    const std::pair<const char*, const QString*> fields[] = {
        {"lblCity", &labels.city},
        {"lblLevel", &labels.level},
        {"lblTel1", &labels.tel1},
        {"lblTel2", &labels.tel2},
        {"lblMobilephone", &labels.mobile1},
        {"lblMobilephone2", &labels.mobile2},
        {"lblMobilephone3", &labels.mobile3},
        {"lblRealName", &labels.realName},
        {"lblType", &labels.type},
        {"lblCom", &labels.company},
        {"lblAddr", &labels.addr},
        {"lblURL", &labels.url},
        {"lblRefundRule", &labels.refundRule},
        {"lblCycle", &labels.cycle},
        {"lblPromise", &labels.promise},
    };
    // Names this panel does not hold are skipped, so one Labels can fill panels that show
    // different subsets.
    for (const auto& [name, text] : fields) {
        if (QLabel* label = value(name))
            label->setText(*text);
    }
}

void ProfilePanel::openAddress() {
    // The shown text goes through webAddressToOpen first; an empty result opens nothing.
    const QString address = ProfileRules::webAddressToOpen(mUrl->text());
    if (!address.isEmpty())
        UrlOpener::openUrl(address);
}
