/*
 * Checks that RowTextNormalizer::Normalize returns the same text as TextRoutines::NormalizeText in
 * three ways: on a table of known inputs, on 30000 random texts assembled from pieces, and on
 * every message of a generated fake feed store. The random test also counts how many texts
 * HandlesInOnePass accepts. That count keeps the one-pass route the common case rather than a
 * rarely taken branch whose equality would prove little.
 */
#include "core/TextRoutines.h"
#include "feed/RowTextNormalizer.h"
#include "tests/fakeservice/FakeState.h"
#include "tests/fakeservice/operations/FeedOperations.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace {

// Rewrites CR, LF and tab as visible escapes and wraps the text in brackets, so leading and
// trailing blanks show up in a failure trace.
std::string show(const QString& text) {
    QString shown = text;
    shown.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    shown.replace(u'\t', QStringLiteral("\\t"));
    return "[" + shown.toStdString() + "]";
}

TEST(RowTextNormalizer, KnownTexts) {
    struct Case {
        const char16_t* text;
        const char16_t* shown;
    };
    // From the table: an empty or all-blank text becomes empty, and leading blanks go. A run of
    // blanks or line breaks between words collapses. Every non-empty result ends in two blanks;
    // for example "a\r\n\r\n  b\r\n" gives "a  b  ", and the trailing break adds nothing beyond
    // the closing pair.
    const Case cases[] = {
        {u"", u""},
        {u"   ", u""},
        {u"上海→北京", u"上海→北京  "},
        {u"  上海   北京  ", u"上海 北京  "},
        {u"a\nb", u"a  b  "},
        {u"a\r\n\r\n  b\r\n", u"a  b  "},
        {u"\t a \t\n\n   \n b", u"a \t  b  "},
        {u"a\n", u"a  "},
        {u"a\n  \t", u"a  "},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(show(text));
        EXPECT_EQ(RowTextNormalizer::Normalize(text), QString::fromUtf16(c.shown));
        // The general routine is held to the same expected text, so a change to either routine
        // that breaks agreement fails here first.
        EXPECT_EQ(TextRoutines::NormalizeText(text), QString::fromUtf16(c.shown));
    }
}

TEST(RowTextNormalizer, SameAsTheGeneralNormaliserOnRandomTexts) {
    // Pieces that exercise every rule: blanks, tabs, both line breaks, letters, Chinese, wide
    // and no-break blanks, and the characters that send a text the general way.
    const QString pieces[] = {
        QStringLiteral(" "),
        QStringLiteral("  "),
        QStringLiteral("\t"),
        QStringLiteral("\n"),
        QStringLiteral("\r\n"),
        QStringLiteral("a"),
        QStringLiteral("Bc"),
        QStringLiteral("上海"),
        QStringLiteral("\u3000"),
        QStringLiteral("\u00a0"),
        QStringLiteral("\r"),
        QStringLiteral("\v"),
        QStringLiteral("\f"),
        QStringLiteral("\u0085"),
        QStringLiteral("\u2028"),
        QString::fromUtf8("😀"),
        QStringLiteral("138 1234 5678"),
    };
    constexpr int kSimplePieces = 10;  // the pieces before "\r" keep a text on the fast route
    // A fixed seed makes every run draw the same 30000 texts, so a failure can be reproduced.
    QRandomGenerator random(4711);
    int onePass = 0;
    for (int round = 0; round < 30000; ++round) {
        // Rounds 0, 4, 8 and so on draw from all seventeen pieces; the other three in four, 22500
        // rounds, use only the simple ones.
        const bool simpleOnly = round % 4 != 0;
        QString text;
        // bounded(14) yields 0 to 13 pieces, so empty texts are tested too.
        const int length = random.bounded(14);
        for (int i = 0; i < length; ++i)
            text += pieces[random.bounded(simpleOnly ? kSimplePieces : int(std::size(pieces)))];
        if (RowTextNormalizer::HandlesInOnePass(text))
            ++onePass;
        const QString expected = TextRoutines::NormalizeText(text);
        const QString actual = RowTextNormalizer::Normalize(text);
        ASSERT_EQ(actual, expected)
            << show(text) << " gave " << show(actual) << ", not " << show(expected);
    }
    // Only the 22500 simple rounds can be expected to go one pass; demanding more than 20000 keeps
    // the fast route from silently turning into the exception.
    EXPECT_GT(onePass, 20000);
}

TEST(RowTextNormalizer, SameAsTheGeneralNormaliserOnTheGeneratedBoard) {
    FakeState state;
    FeedStoreOptions options;
    options.posters = 20;
    options.messages = 3000;
    loadFeedStore(state, options);
    for (const FakeMessage& message : state.messages()) {
        // Generated messages must not only agree but also stay on the fast route.
        ASSERT_TRUE(RowTextNormalizer::HandlesInOnePass(message.content));
        ASSERT_EQ(RowTextNormalizer::Normalize(message.content),
                  TextRoutines::NormalizeText(message.content))
            << show(message.content);
    }
}

}  // namespace
