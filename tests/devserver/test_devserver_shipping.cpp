// The reference server's shipping suggestions and ad package over HTTP, against the real
// server process.

#include "ServerProcess.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Makes a small one-coloured JPEG in memory. Different colours give different bytes, which lets
// the package test tell the photos apart after unpacking.
QByteArray jpeg(QColor colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    // A new QImage of a given size holds uninitialised pixels, so the fill is needed for a defined
    // picture.
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes straight into bytes, so the data is there without closing it first. With
    // no file name to go by, save has to be told the format.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

} // namespace

// Both tests use one server and one member. The suggestion rows only read, while the package test
// uploads photos and creates a sale that stay on the server for the rest of the run.
class TestDevserverShipping : public QObject {
    Q_OBJECT

private:
    ServerProcess m_server;
    QString m_member;

private slots:
    // Runs once before the tests. If a check fails here, Qt Test runs none of them, so they can
    // rely on a started server and a token.
    void initTestCase()
    {
        QVERIFY2(m_server.start(), m_server.stderrText());
        m_member = m_server.login(QStringLiteral("cilla"), QStringLiteral("cilla-losen-1"));
        QVERIFY(!m_member.isEmpty());
    }

    // Every answer the editor knows, each from a package someone might sell.
    void suggestionShapes_data()
    {
        // An empty category means that the parameter is left out. Plain string literals can be
        // streamed into these QString columns because Qt Test converts them.
        QTest::addColumn<QString>("category");
        QTest::addColumn<QList<double>>("package"); // weight g, length, width, height cm
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("sizeClass");
        QTest::newRow("a mug: priced products") << "302575" << QList<double>{450, 20, 15, 12} << "items"
                                                << "Small";
        QTest::newRow("a vase without category") << "" << QList<double>{2500, 40, 30, 30} << "items"
                                                 << "Medium";
        // Long but fairly light, where the chest below is shorter but heavy; both end in the same
        // class with a manual price only.
        QTest::newRow("a floor lamp: manual price") << "302571" << QList<double>{9000, 140, 35, 35} << "manual"
                                                    << "Large";
        QTest::newRow("a heavy chest: manual price") << "302580" << QList<double>{26000, 80, 50, 50} << "manual"
                                                     << "Large";
        // Same category as the chest, so the step from a manual price to nothing comes from the
        // package alone. The empty size class stands for no label.
        QTest::newRow("a sideboard: nothing") << "302580" << QList<double>{48000, 180, 45, 80} << "none"
                                              << "";
    }
    void suggestionShapes()
    {
        QFETCH(QString, category);
        QFETCH(QList<double>, package);
        QFETCH(QString, shape);
        QFETCH(QString, sizeClass);
        QUrlQuery query;
        // QString::number writes a double with six significant digits, so 48000 goes out as
        // "48000". A weight of 1000000 would become "1e+06".
        query.addQueryItem(QStringLiteral("weight_g"), QString::number(package[0]));
        query.addQueryItem(QStringLiteral("length_cm"), QString::number(package[1]));
        query.addQueryItem(QStringLiteral("width_cm"), QString::number(package[2]));
        query.addQueryItem(QStringLiteral("height_cm"), QString::number(package[3]));
        if (!category.isEmpty())
            query.addQueryItem(QStringLiteral("category_id"), category);
        const Answer answer = m_server.get(QStringLiteral("/api/tradera/shipping-suggestions"), m_member, query);
        QCOMPARE(answer.status, 200);
        const QJsonObject body = answer.object();
        const QJsonArray items = body.value("items").toArray();
        // A missing class or label reads as an empty string, which is what the row without a
        // suggestion expects.
        QCOMPARE(body.value("package_class").toObject().value("label").toString(), sizeClass);
        QVERIFY(!body.value("message").toString().isEmpty());
        // The flag must be true exactly when no category was sent: true for the vase, false for
        // the other rows.
        QCOMPARE(body.value("fallback_without_category").toBool(), category.isEmpty());
        const QJsonObject manual = body.value("manual_shipping_option").toObject();
        if (shape == QLatin1String("items")) {
            QVERIFY(!items.isEmpty());
            // The lowest price has to be known before any item can be judged, hence two passes.
            // 1e9 is merely a start value above any price expected here.
            double cheapest = 1e9;
            for (const QJsonValue &item : items)
                cheapest = qMin(cheapest, item.toObject().value("price").toDouble());
            for (const QJsonValue &value : items) {
                const QJsonObject item = value.toObject();
                QVERIFY(item.value("shipping_provider_id").isDouble());
                QVERIFY(item.value("shipping_product_id").isDouble());
                // Works in both directions: the cheapest item must be recommended and a dearer one
                // must not. Items tied for the lowest price must all be marked.
                QCOMPARE(item.value("recommended").toBool(), item.value("price").toDouble() == cheapest);
            }
        } else {
            QVERIFY(items.isEmpty());
        }
        if (shape == QLatin1String("none")) {
            // isNull is false for a missing key, so the answer has to contain the key with an
            // explicit null.
            QVERIFY(body.value("manual_shipping_option").isNull());
        } else {
            // Also reached for the "items" rows: priced products must come with a manual option
            // beside them.
            QVERIFY(manual.value("shipping_provider_id").isDouble());
            QVERIFY(manual.value("shipping_product_id").isDouble());
        }
    }

    // The package holds the ad text and exactly the chosen photos, in the ad's order and
    // under the share's names; nothing else of the draft leaves the server.
    void packageHoldsTheChosenImagesInOrder()
    {
        // The lookup comes first, so a skipped test leaves nothing behind on the server.
        const QString unzip = QStandardPaths::findExecutable(QStringLiteral("bsdtar"));
        if (unzip.isEmpty())
            QSKIP("bsdtar (libarchive-tools) is needed to read the archive independently");
        const QJsonArray finds = m_server.get(QStringLiteral("/api/finds"), m_member).array();
        QVERIFY(!finds.isEmpty());
        const QString publicId = finds.first().toObject().value("public_id").toString();
        QList<qint64> uploaded;
        QList<QByteArray> photos;
        // The two lists grow in step, so uploaded[i] is the id of the bytes in photos[i]; the
        // checks after unpacking depend on it.
        for (const QColor &colour : {QColor(Qt::red), QColor(Qt::darkGreen), QColor(Qt::blue)}) {
            photos.append(jpeg(colour));
            const Answer answer = m_server.upload(QStringLiteral("/api/finds/%1/images").arg(publicId), m_member,
                                                  photos.last(), QUrlQuery(QStringLiteral("trigger_quick=false")));
            QVERIFY2(answer.status == 200 || answer.status == 201, answer.body.constData());
            uploaded.append(answer.object().value("id").toInteger());
        }
        // Finds are addressed by public id, the sale made from one by its own numeric id, which
        // the calls below use.
        const Answer created = m_server.send("POST", QStringLiteral("/api/sales/finds/%1").arg(publicId), m_member);
        QCOMPARE(created.status, 200);
        const int saleId = created.object().value("id").toInt();
        // Title, description and price return in the ad text checked at the end. The shipping cost
        // of 59 is set too but must not appear there.
        QCOMPARE(m_server
                     .send("PATCH", QStringLiteral("/api/sales/%1").arg(saleId), m_member,
                           QJsonObject{{"title", "Blå mugg"},
                                       {"description", "Handmålad."},
                                       {"suggested_price", 120},
                                       {"tradera_shipping_cost", 59}})
                     .status,
                 200);
        // The third photo first, then the first; the second is left out.
        QCOMPARE(m_server
                     .send("PUT", QStringLiteral("/api/sales/%1/images").arg(saleId), m_member,
                           QJsonObject{{"image_ids", QJsonArray{uploaded[2], uploaded[0]}}})
                     .status,
                 200);
        const Answer package = m_server.get(QStringLiteral("/api/sales/%1/package").arg(saleId), m_member);
        QCOMPARE(package.status, 200);
        QCOMPARE(package.contentType, QByteArray("application/zip"));

        QTemporaryDir dir;
        // The archive is saved in the directory it is unpacked into, which is why paket.zip shows
        // up in the file list below.
        QFile archive(dir.filePath(QStringLiteral("paket.zip")));
        QVERIFY(archive.open(QIODevice::WriteOnly));
        archive.write(package.body);
        // Closing flushes the data to disk before the other process reads it.
        archive.close();
        QProcess tar;
        // The -xf call names no target, so the files land in the working directory.
        tar.setWorkingDirectory(dir.path());
        tar.start(unzip, {QStringLiteral("-xf"), archive.fileName()});
        // Waits at most ten seconds; the result is also false if the program couldn't be started.
        QVERIFY(tar.waitForFinished(10000));
        QCOMPARE(tar.exitCode(), 0);
        QDir out(dir.path());
        // The full sorted list is compared, so a left-out photo or another stray file beside these
        // would fail the test.
        QCOMPARE(out.entryList(QDir::Files, QDir::Name),
                 (QStringList{"01_annonsbild.jpg", "02_annonsbild.jpg", "annons.txt", "paket.zip"}));
        // A file that can't be opened gives an empty array, which then fails the comparison with
        // the expected content.
        const auto read = [&out](const QString &name) {
            QFile file(out.filePath(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // The ids were sent as third, first, so 01 holds photos[2] and 02 holds photos[0]. Equal
        // bytes mean that the package carries the uploads without encoding them again.
        QCOMPARE(read(QStringLiteral("01_annonsbild.jpg")), photos[2]);
        QCOMPARE(read(QStringLiteral("02_annonsbild.jpg")), photos[0]);
        // The exact text is compared, including the blank lines between the parts and the final
        // line break; 120 becomes "Pris: 120 kr".
        QCOMPARE(QString::fromUtf8(read(QStringLiteral("annons.txt"))),
                 QStringLiteral("Blå mugg\n\nHandmålad.\n\nPris: 120 kr\n"));
    }
};

QTEST_MAIN(TestDevserverShipping)
#include "test_devserver_shipping.moc"
