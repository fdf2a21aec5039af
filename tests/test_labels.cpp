/*
 * Holds the texts the user sees to fixed tables: Swedish labels for server codes, server text made
 * fit to show, and money, costs, times and numbers as they are written and read back. Most checks
 * are a pair of slots: the one ending in _data fills rows of typed columns, and Qt Test then runs
 * its partner once per row, which fetches the columns by name. The rows also settle what missing,
 * unknown or malformed input gives. The tests share no state but the default locale, which one of
 * them changes and puts back.
 */
#include "models/Formats.h"
#include "models/Labels.h"
#include "models/ShownText.h"

#include <QElapsedTimer>
#include <QTest>

#include <limits>

using OptText = std::optional<QString>;
using OptReal = std::optional<double>;
using OptWhole = std::optional<qint64>;
// Test columns are handled through Qt's metatypes. The macro specialises a Qt template, so it
// stands outside any namespace and above the first use.
Q_DECLARE_METATYPE(OptText)
Q_DECLARE_METATYPE(OptReal)
Q_DECLARE_METATYPE(OptWhole)

namespace {

const OptText none;
// The result holds a value even for "", so text("") and none are two different inputs: an empty
// string and no string.
OptText text(const char *value)
{
    return QString::fromUtf8(value);
}

} // namespace

// Runs in the time zone Europe/Stockholm (set by the test registration).
class TestLabels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void verdicts_data()
    {
        QTest::addColumn<OptText>("verdict");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("mixed");
        // Qt Test stores a bare literal as a QString, which fits the label columns. The optional
        // column needs text() or none, since the type of a value must match its column exactly.
        QTest::newRow("buy") << text("buy") << "KÖP"
                             << "Köp";
        QTest::newRow("leave") << text("leave") << "LÄMNA"
                               << "Lämna";
        QTest::newRow("price_dependent") << text("price_dependent") << "PRISBEROENDE"
                                         << "Prisberoende";
        QTest::newRow("investigate") << text("investigate") << "UNDERSÖK"
                                     << "Undersök";
        QTest::newRow("save_whole") << text("save_whole") << "SPARA HELA"
                                    << "Spara hela";
        QTest::newRow("harvest_parts") << text("harvest_parts") << "PLOCKA DELAR"
                                       << "Plocka delar";
        // The two forms have separate fallbacks: "VÄNTAR" is not the mixed form in capitals, so
        // one cannot be derived from the other. Missing, empty and unknown verdicts share them.
        QTest::newRow("none") << none << "VÄNTAR"
                              << "Ingen rekommendation";
        QTest::newRow("empty") << text("") << "VÄNTAR"
                               << "Ingen rekommendation";
        // Codes match by exact case, so "BUY" is as unknown as "sell".
        QTest::newRow("other case") << text("BUY") << "VÄNTAR"
                                    << "Ingen rekommendation";
        QTest::newRow("unknown") << text("sell") << "VÄNTAR"
                                 << "Ingen rekommendation";
    }
    void verdicts()
    {
        QFETCH(OptText, verdict);
        QFETCH(QString, upper);
        QFETCH(QString, mixed);
        QCOMPARE(labels::verdictUpper(verdict), upper);
        QCOMPARE(labels::verdictMixed(verdict), mixed);
    }

    void categories_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("label");
        QTest::newRow("second hand") << "second_hand"
                                     << "Second hand";
        // Two kinds share one label, so a label cannot be turned back into its kind.
        QTest::newRow("antique") << "antique"
                                 << "Second hand";
        QTest::newRow("book") << "book"
                              << "Böcker";
        QTest::newRow("electronics") << "electronics"
                                     << "Elektronik";
        QTest::newRow("empty") << ""
                               << "Okategoriserat";
        // One letter more than the known "book": near matches fall back like any unknown kind.
        QTest::newRow("unknown") << "books"
                                 << "Okategoriserat";
    }
    void categories()
    {
        QFETCH(QString, kind);
        QFETCH(QString, label);
        QCOMPARE(labels::category(kind), label);
    }

    void saleStatuses_data()
    {
        QTest::addColumn<OptText>("status");
        QTest::addColumn<QString>("label");
        QTest::newRow("ready") << text("ready") << "Redo";
        QTest::newRow("published") << text("published") << "Aktiv";
        QTest::newRow("sold") << text("sold") << "Såld";
        QTest::newRow("draft") << text("draft") << "Utkast";
        // A missing or unknown status looks the same as a real draft, so the label does not tell
        // them apart.
        QTest::newRow("missing") << none << "Utkast";
        QTest::newRow("unknown") << text("archived") << "Utkast";
    }
    void saleStatuses()
    {
        QFETCH(OptText, status);
        QFETCH(QString, label);
        QCOMPARE(labels::saleStatus(status), label);
    }

    // Server text as a label shows it: no control characters, no direction controls of its
    // own, right-to-left letters kept to themselves, never longer than the bound.
    void shownTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QString>("shown");
        // First strong isolate and pop directional isolate: between them, text takes its direction
        // from its own letters and does not reorder what stands around it.
        const QChar fsi(0x2068);
        const QChar pdi(0x2069);
        const QString hebrew = QStringLiteral("\u05e9\u05dc\u05d5\u05dd");
        // Holds controls from both ranges, below 0x20 and from 0x7f to 0x9f, with letters between
        // them to show that the neighbours survive.
        const QString controls = QStringLiteral("a") + QChar(0) + QChar(7) + u'b' + QChar(0x1b) + QChar(0x7f) + u'c'
            + QChar(0x85) + QChar(0x9f) + u'd';
        QTest::newRow("plain") << QStringLiteral("Kristallvas <b>") << shownTextLength
                               << QStringLiteral("Kristallvas <b>");
        QTest::newRow("empty") << QString() << shownTextLength << QString();
        // The carriage return is dropped while the line feed and the tab stay, so a Windows line
        // end becomes a single "\n".
        QTest::newRow("line breaks and tabs kept")
            << QStringLiteral("Rad 1\r\nRad 2\tslut") << shownTextLength << QStringLiteral("Rad 1\nRad 2\tslut");
        QTest::newRow("control characters") << controls << shownTextLength << QStringLiteral("abcd");
        // When nothing is left the result is empty, without an isolate pair around it.
        QTest::newRow("nothing but controls") << QString(QChar(0x202e)) + QChar(1) << shownTextLength << QString();
        // Just the override goes: the spaces on both sides of it remain, hence two in a row, and
        // without right-to-left characters no isolate is added.
        QTest::newRow("override without letters of its own direction")
            << QStringLiteral("Pris \u202e 120 kr") << shownTextLength << QStringLiteral("Pris  120 kr");
        QTest::newRow("embeddings and isolates") << QStringLiteral("\u202a\u202b\u202c\u202dx\u2066\u2067\u2068\u2069")
                                                 << shownTextLength << QStringLiteral("x");
        QTest::newRow("right to left isolated")
            << QStringLiteral("Vas ") + hebrew << shownTextLength << fsi + QStringLiteral("Vas ") + hebrew + pdi;
        // An isolate end inside the text would close the added isolate early and let the rest
        // affect its surroundings. It is removed before the new pair goes around the whole.
        QTest::newRow("its own isolate end dropped") << hebrew + pdi + QStringLiteral("\u202e kr") << shownTextLength
                                                     << fsi + hebrew + QStringLiteral(" kr") + pdi;
        // Digits without any letters are enough to call for the isolate.
        QTest::newRow("arabic digits isolated")
            << QStringLiteral("\u0661\u0662") << shownTextLength << fsi + QStringLiteral("\u0661\u0662") + pdi;
        // The ellipsis comes on top of the limit, so a cut text is one longer than
        // shownTextLength.
        QTest::newRow("cut") << QString(20'000, u'x') << shownTextLength
                             << QString(shownTextLength, u'x') + QChar(0x2026);
        // The other side of the boundary: five characters at a limit of five get no ellipsis.
        QTest::newRow("exactly the bound") << QString(5, u'x') << qsizetype(5) << QString(5, u'x');
        // The dropped NUL does not use up the limit: a, b and c are the three kept, and the
        // ellipsis stands for "de".
        QTest::newRow("cut counts what is kept")
            << QStringLiteral("ab") + QChar(0) + QStringLiteral("cde") << qsizetype(3) << QStringLiteral("abc\u2026");
        // The emoji takes two UTF-16 units. With a limit of 3, one unit is left after "ab", so the
        // emoji is left out whole and two units are kept.
        QTest::newRow("never half a character")
            << QStringLiteral("ab\U0001F600c") << qsizetype(3) << QStringLiteral("ab\u2026");
        // Four of eight letters are kept, and neither the ellipsis nor the isolate pair counts
        // towards the limit. The ellipsis lies inside the pair, so it follows the direction of the
        // text.
        QTest::newRow("cut then isolated") << hebrew + hebrew << qsizetype(4) << fsi + hebrew + QChar(0x2026) + pdi;
    }
    void shownTexts()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, limit);
        QFETCH(QString, shown);
        QCOMPARE(shownText(text, limit), shown);
    }

    // Megabytes are cut at once, whatever the text holds.
    void shownTextOfMegabytes()
    {
        // The override comes last, after ten million letters, where a function that cleans the
        // whole text before cutting it would have to go.
        const QString huge = QString(10'000'000, QChar(0x05d0)) + QChar(0x202e);
        QElapsedTimer clock;
        clock.start();
        const QString shown = shownText(huge);
        // Three more than the limit: the two isolate marks and the ellipsis.
        QCOMPARE(shown.size(), shownTextLength + 3);
        // The clock starts once the text is built, so this bounds the cutting itself. Work that
        // grows with the text rather than with the limit risks going over.
        QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
        // An editable field is only cut; what it echoes back is told from an edit.
        const QString field = shownField(huge);
        // No isolate marks here, although the letters are Hebrew: in a field they would become
        // part of what is edited and sent back.
        QCOMPARE(field, huge.left(shownTextLength) + QChar(0x2026));
        QVERIFY(shownFieldEcho(huge, field));
        QVERIFY(!shownFieldEcho(huge, field + u'x'));
        QCOMPARE(shownField(QStringLiteral("kort")), QStringLiteral("kort"));
        // A text that was short enough to stay whole is not an echo, even when it comes back
        // unchanged. So false means either that the field was edited or that nothing had been cut.
        QVERIFY(!shownFieldEcho(QStringLiteral("kort"), QStringLiteral("kort")));
    }

    void money_data()
    {
        QTest::addColumn<OptReal>("amount");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole") << OptReal(150) << "150 kr";
        QTest::newRow("zero") << OptReal(0) << "0 kr";
        QTest::newRow("half up") << OptReal(2.5) << "3 kr";
        // The largest double below 0.5. Rounding by adding 0.5 and taking the floor would give 1,
        // because the sum itself rounds up to 1.0.
        QTest::newRow("just under half") << OptReal(0.49999999999999994) << "0 kr";
        // Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
        QTest::newRow("negative half away from zero") << OptReal(-2.5) << "-3 kr";
        QTest::newRow("negative") << OptReal(-149.4) << "-149 kr";
        // Rounding -0.4 gives a negative zero, which must not show as "-0 kr".
        QTest::newRow("small negative rounds to 0") << OptReal(-0.4) << "0 kr";
        QTest::newRow("no grouping") << OptReal(1234567) << "1234567 kr";
        // Above the 32-bit range, so the rounded amount must not pass through an int.
        QTest::newRow("beyond 32 bits") << OptReal(12345678901.5) << "12345678902 kr";
        QTest::newRow("missing") << OptReal() << "–";
        QTest::newRow("not finite") << OptReal(std::numeric_limits<double>::infinity()) << "–";
    }
    void money()
    {
        QFETCH(OptReal, amount);
        QFETCH(QString, shown);
        QCOMPARE(formats::money(amount), shown);
    }

    void costs_data()
    {
        QTest::addColumn<double>("sek");
        QTest::addColumn<QString>("twoDecimals");
        QTest::addColumn<QString>("fourDecimals");
        QTest::addColumn<QString>("shortForm");
        QTest::newRow("small") << 0.01234 << "0.01 kr"
                               << "0.0123 kr"
                               << "0.01 kr";
        QTest::newRow("zero") << 0.0 << "0.00 kr"
                              << "0.0000 kr"
                              << "0.00 kr";
        QTest::newRow("pads") << 12.5 << "12.50 kr"
                              << "12.5000 kr"
                              << "12.5 kr";
        QTest::newRow("rounds") << 4.5678 << "4.57 kr"
                                << "4.5678 kr"
                                << "4.57 kr";
        // This row and the next hold the short form's switch: 9.99 keeps two decimals, while 10.0
        // has one.
        QTest::newRow("just under ten") << 9.99 << "9.99 kr"
                                        << "9.9900 kr"
                                        << "9.99 kr";
        QTest::newRow("ten") << 10.0 << "10.00 kr"
                             << "10.0000 kr"
                             << "10.0 kr";
        QTest::newRow("large") << 12345.678 << "12345.68 kr"
                               << "12345.6780 kr"
                               << "12345.7 kr";
    }
    void costs()
    {
        QFETCH(double, sek);
        QFETCH(QString, twoDecimals);
        QFETCH(QString, fourDecimals);
        QFETCH(QString, shortForm);
        QCOMPARE(formats::aiCost(sek), twoDecimals);
        QCOMPARE(formats::aiRunCost(sek), fourDecimals);
        QCOMPARE(formats::sekShort(sek), shortForm);
    }

    // The system locale must not bring in a decimal comma, digit grouping or other digits.
    void formatsIgnoreTheLocale()
    {
        // A default-constructed QLocale takes on the current default. It is set back before the
        // first comparison, because a failing QCOMPARE leaves the function at once and later tests
        // would run with the wrong locale.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
        const QString cost = formats::aiCost(1234.5);
        const QString amount = formats::money(1234567.0);
        const QString time = formats::localDateTime(QDateTime(QDate(2026, 5, 1), QTime(9, 5), Qt::LocalTime));
        const std::optional<double> typed = formats::readDecimal(QStringLiteral("1,5"));
        // Swedish writes a decimal comma, so a format that followed the locale would give "0,5000
        // kr".
        QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
        const QString swedish = formats::aiRunCost(0.5);
        QLocale::setDefault(previous);
        QCOMPARE(cost, QStringLiteral("1234.50 kr"));
        QCOMPARE(amount, QStringLiteral("1234567 kr"));
        QCOMPARE(time, QStringLiteral("2026-05-01 09:05"));
        QCOMPARE(typed, std::optional<double>(1.5));
        QCOMPARE(swedish, QStringLiteral("0.5000 kr"));
    }

    void times_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("shown");
        // Summer time is two hours ahead of UTC, so 22:30 becomes 00:30 and the date moves to the
        // next day.
        QTest::newRow("UTC in summer time")
            << QDateTime(QDate(2026, 7, 1), QTime(22, 30), Qt::UTC) << "2026-07-02 00:30";
        // Winter time is one hour ahead: 08:07:59 becomes 09:07, with the seconds dropped rather
        // than rounded.
        QTest::newRow("UTC in winter time")
            << QDateTime(QDate(2026, 1, 5), QTime(8, 7, 59), Qt::UTC) << "2026-01-05 09:07";
        // 01:02 at five hours behind UTC is 06:02 UTC, and 07:02 local time as summer time has not
        // yet begun on 9 March.
        QTest::newRow("offset") << QDateTime(QDate(2026, 3, 9), QTime(1, 2), Qt::OffsetFromUTC, -5 * 3600)
                                << "2026-03-09 07:02";
        QTest::newRow("local stays") << QDateTime(QDate(2026, 12, 31), QTime(23, 59), Qt::LocalTime)
                                     << "2026-12-31 23:59";
        QTest::newRow("invalid") << QDateTime() << "";
    }
    void times()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, shown);
        QCOMPARE(formats::localDateTime(time), shown);
    }

    void dates()
    {
        QCOMPARE(formats::date(QDate(2026, 3, 9)), QStringLiteral("2026-03-09"));
        // An invalid date gives an empty text, as an invalid time does above.
        QCOMPARE(formats::date(QDate()), QString());
    }

    void decimalInput_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<OptReal>("value");
        QTest::newRow("whole") << "150" << OptReal(150);
        QTest::newRow("point") << "12.5" << OptReal(12.5);
        QTest::newRow("comma") << "12,5" << OptReal(12.5);
        QTest::newRow("trimmed") << "  \t12,5 \n" << OptReal(12.5);
        QTest::newRow("negative") << "-3,25" << OptReal(-3.25);
        QTest::newRow("plus sign") << "+7" << OptReal(7);
        QTest::newRow("trailing point") << "5." << OptReal(5);
        QTest::newRow("leading point") << ",5" << OptReal(0.5);
        QTest::newRow("exponent") << "1e3" << OptReal(1000);
        QTest::newRow("negative exponent") << "25E-1" << OptReal(2.5);
        QTest::newRow("empty") << "" << OptReal();
        QTest::newRow("blank") << "   " << OptReal();
        // A space may group digits, but just in threes: the first group has one to three digits
        // and the later ones exactly three. The refused rows below break this one way at a time.
        QTest::newRow("grouped by a space") << "1 000" << OptReal(1000);
        QTest::newRow("grouped, decimal comma") << "1 250,50" << OptReal(1250.5);
        QTest::newRow("no-break space") << QStringLiteral("12\u00A0345,5") << OptReal(12345.5);
        QTest::newRow("narrow no-break space") << QStringLiteral("-1\u202F300") << OptReal(-1300);
        QTest::newRow("groups of mixed spaces") << QStringLiteral("1\u00A0000 000\u202F000") << OptReal(1e9);
        QTest::newRow("group of two") << "12 50" << OptReal();
        QTest::newRow("group of four") << "1 2500" << OptReal();
        QTest::newRow("first group of four") << "1250 000" << OptReal();
        QTest::newRow("two spaces") << "1  000" << OptReal();
        QTest::newRow("grouped decimals") << "0,250 5" << OptReal();
        // A tab is trimmed at the ends, as above, but does not count as a group separator.
        QTest::newRow("tab between groups") << "1\t000" << OptReal();
        QTest::newRow("two commas") << "1,000,5" << OptReal();
        // Point and comma are both decimal signs, never grouping, so a number with two of them is
        // refused instead of guessed at.
        QTest::newRow("comma and point") << "1.000,5" << OptReal();
        QTest::newRow("unit") << "150 kr" << OptReal();
        QTest::newRow("letters") << "abc" << OptReal();
        QTest::newRow("sign only") << "-" << OptReal();
        QTest::newRow("point only") << "." << OptReal();
        QTest::newRow("not a number word") << "NaN" << OptReal();
        QTest::newRow("infinity word") << "Infinity" << OptReal();
        // Too large for a double, whose maximum is about 1.8e308: the result is no value rather
        // than infinity.
        QTest::newRow("exponent overflow") << "1e400" << OptReal();
        QTest::newRow("hexadecimal") << "0x10" << OptReal();
        QTest::newRow("other digits") << QString::fromUtf8("١٢") << OptReal();
    }
    void decimalInput()
    {
        QFETCH(QString, typed);
        QFETCH(OptReal, value);
        QCOMPARE(formats::readDecimal(typed), value);
    }

    // The form a field is filled with reads back as the same number, decimals and all.
    void decimalInputForm_data()
    {
        QTest::addColumn<OptReal>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("decimals") << OptReal(150.75) << "150,75";
        QTest::newRow("whole") << OptReal(150) << "150";
        QTest::newRow("half") << OptReal(99.5) << "99,5";
        QTest::newRow("negative") << OptReal(-3.5) << "-3,5";
        QTest::newRow("no grouping") << OptReal(1234567.25) << "1234567,25";
        // 0.1 has no exact binary form. The short "0,1" is enough, since it reads back as the same
        // double.
        QTest::newRow("binary fraction") << OptReal(0.1) << "0,1";
        // Written without its sign. The way back still passes, because 0.0 and -0.0 compare equal.
        QTest::newRow("negative zero") << OptReal(-0.0) << "0";
        QTest::newRow("none") << OptReal() << "";
        QTest::newRow("not finite") << OptReal(std::numeric_limits<double>::infinity()) << "";
    }
    void decimalInputForm()
    {
        QFETCH(OptReal, value);
        QFETCH(QString, written);
        QCOMPARE(formats::decimalInput(value), written);
        // Infinity is written as an empty text, which reads back as no value, so the way back is
        // checked just for rows with text.
        if (!written.isEmpty())
            QCOMPARE(formats::readDecimal(written), value);
    }

    void wholeNumberInput_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<OptWhole>("value");
        QTest::newRow("plain") << "42" << OptWhole(42);
        QTest::newRow("trimmed") << " 7 " << OptWhole(7);
        QTest::newRow("signs") << "-3" << OptWhole(-3);
        QTest::newRow("leading zeros") << "007" << OptWhole(7);
        QTest::newRow("beyond 32 bits") << "12345678901" << OptWhole(12345678901LL);
        QTest::newRow("empty") << "" << OptWhole();
        // Refused although the value is whole: a decimal sign is not accepted, whatever follows
        // it.
        QTest::newRow("decimal") << "4.0" << OptWhole();
        QTest::newRow("comma") << "4,5" << OptWhole();
        // Stricter than the decimal reader, which takes both "1 000" and "1e3" as 1000.
        QTest::newRow("grouped") << "1 000" << OptWhole();
        QTest::newRow("exponent") << "1e3" << OptWhole();
        QTest::newRow("hexadecimal") << "0x1F" << OptWhole();
        // Twenty digits exceed the largest qint64, 9223372036854775807. The input is refused, not
        // clamped or wrapped.
        QTest::newRow("too large") << "99999999999999999999" << OptWhole();
        QTest::newRow("letters") << "12a" << OptWhole();
    }
    void wholeNumberInput()
    {
        QFETCH(QString, typed);
        QFETCH(OptWhole, value);
        QCOMPARE(formats::readWholeNumber(typed), value);
    }
};

// No GUI application is started, so these tests run without a display.
QTEST_GUILESS_MAIN(TestLabels)
#include "test_labels.moc"
