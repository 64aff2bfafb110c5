#pragma once

#include <QIdentityProxyModel>

class QFileDialog;

// Qt's file dialog writes its files' dates and sizes in the system's locale, whatever the
// program's. Put between the dialog's file model and its views, this writes them in the
// program's locale (QLocale()). Owned by the dialog it is installed on.
class LocalizedFileModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Installs a model of this kind on the dialog's views.
    static void install(QFileDialog& dialog);

    QVariant data(const QModelIndex& index, int role) const override;
};
