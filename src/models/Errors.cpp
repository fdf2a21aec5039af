/*
 * Turns exceptions, JSON parse failures and file failures into short text for the screen, and
 * sends the detail that is left out to one log category. The exception_ptr form of errorText
 * rethrows to get at the exception and hands it to the other form, which takes the text from
 * fullText, logs it when it is too long and cuts it. The JSON and file functions log Qt's reason
 * first and then choose a Swedish phrase by error code.
 */
#include "models/Errors.h"

#include "models/ShownText.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

#include <QJsonParseError>

Q_LOGGING_CATEGORY(lcErrorDetail, "plocktorn.errors")

namespace {

QString fullText(const std::exception &error)
{
    // An AppError gives its QString directly, and through the virtual text(), so a subclass can
    // override it. Other exceptions have only what(), whose bytes are read as UTF-8.
    if (const auto *appError = dynamic_cast<const AppError *>(&error))
        return appError->text();
    return QString::fromUtf8(error.what());
}

} // namespace

QString errorText(const std::exception &error)
{
    const QString text = fullText(error);
    // Only a text that will be cut is logged: 300 characters are shown whole and leave no log
    // line, 301 do. The log must get the text before shownText shortens it.
    if (text.size() > shownErrorLength)
        qCInfo(lcErrorDetail).noquote() << "Hela feltexten:" << text;
    // A refusal's detail is server text like any other.
    return shownText(text, shownErrorLength);
}

QString errorText(std::exception_ptr error)
{
    try {
        // The pointer must hold an exception; rethrowing a null one is undefined.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // Caught by reference, so the exception keeps its real type and fullText can still
        // recognise an AppError.
        return errorText(e);
    } catch (...) {
        return QStringLiteral("Okänt fel");
    }
}

QString jsonParseReason(const QJsonParseError &error)
{
    qCInfo(lcErrorDetail).noquote() << "JSON:" << error.errorString() << "at" << error.offset;
    QString reason;
    switch (error.error) {
    case QJsonParseError::UnterminatedObject:
        reason = QStringLiteral("ett objekt avslutas inte");
        break;
    case QJsonParseError::MissingNameSeparator:
        reason = QStringLiteral("kolon saknas efter ett namn");
        break;
    case QJsonParseError::UnterminatedArray:
        reason = QStringLiteral("en lista avslutas inte");
        break;
    case QJsonParseError::MissingValueSeparator:
        reason = QStringLiteral("komma saknas mellan två värden");
        break;
    case QJsonParseError::IllegalValue:
        reason = QStringLiteral("otillåtet värde");
        break;
    case QJsonParseError::TerminationByNumber:
        reason = QStringLiteral("texten slutar mitt i ett tal");
        break;
    case QJsonParseError::IllegalNumber:
        reason = QStringLiteral("ogiltigt tal");
        break;
    case QJsonParseError::IllegalEscapeSequence:
        reason = QStringLiteral("ogiltig escape-sekvens");
        break;
    case QJsonParseError::IllegalUTF8String:
        reason = QStringLiteral("ogiltig UTF-8");
        break;
    case QJsonParseError::UnterminatedString:
        reason = QStringLiteral("en textsträng avslutas inte");
        break;
    case QJsonParseError::MissingObject:
        reason = QStringLiteral("objekt eller lista saknas");
        break;
    case QJsonParseError::DeepNesting:
        reason = QStringLiteral("för djup nästling");
        break;
    case QJsonParseError::DocumentTooLarge:
        reason = QStringLiteral("för stort dokument");
        break;
    case QJsonParseError::GarbageAtEnd:
        reason = QStringLiteral("mer text efter slutet");
        break;
    // Also takes NoError, so call this only after a parse has failed.
    default:
        reason = QStringLiteral("okänt fel");
        break;
    }
    // Each arg() fills the lowest marker left, so the reason goes in before the offset:
    // GarbageAtEnd at 12 gives "mer text efter slutet vid position 12".
    return QStringLiteral("%1 vid position %2").arg(reason).arg(error.offset);
}

QString fileErrorText(const QFileDevice &file)
{
    qCInfo(lcErrorDetail).noquote() << "Fil:" << file.fileName() << ":" << file.errorString();
    const QFileInfo info(file.fileName());
    switch (file.error()) {
    case QFileDevice::OpenError:
        // OpenError alone does not say why, so the disk is asked, as it is now and not when the
        // open failed. The folder test comes first because a folder also exists and would
        // otherwise be reported as a permission problem.
        if (info.isDir())
            return QStringLiteral("det är en mapp");
        if (!info.exists())
            return info.dir().exists() ? QStringLiteral("filen finns inte") : QStringLiteral("mappen finns inte");
        return QStringLiteral("filen kunde inte öppnas (saknas behörighet?)");
    case QFileDevice::ReadError:
        return QStringLiteral("filen kunde inte läsas");
    case QFileDevice::WriteError:
        return QStringLiteral("filen kunde inte skrivas (är disken full?)");
    case QFileDevice::ResizeError:
        return QStringLiteral("filens storlek kunde inte ändras");
    case QFileDevice::PermissionsError:
        return QStringLiteral("behörighet saknas");
    case QFileDevice::RemoveError:
        return QStringLiteral("filen kunde inte tas bort");
    case QFileDevice::RenameError:
    case QFileDevice::CopyError:
        return QStringLiteral("filen kunde inte flyttas");
    default:
        return QStringLiteral("okänt filfel");
    }
}
