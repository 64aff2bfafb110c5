#include "platform/WholeFile.h"

#include <QSaveFile>

bool WholeFile::commit(QSaveFile& file, QString* error) {
    if (!file.isOpen()) {
        if (error)
            *error = QStringLiteral("the file is not open");
        return false;
    }
    if (file.error() != QFileDevice::NoError || !file.flush() ||
        file.error() != QFileDevice::NoError) {
        // Taken before cancelling, which puts its own note in its place.
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        file.commit();  // only removes the temporary file after a cancel
        return false;
    }
    if (file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}
