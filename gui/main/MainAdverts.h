#pragma once

#include "gui/main/AdvertRotation.h"

#include <QObject>
#include <QString>
#include <QTimer>

class ClickableLabel;
class QHBoxLayout;
class QLabel;
class QMovie;
class QWidget;
class TPelkHintWindow;
class WebNormalAdapter;

// The main window's adverts: the picture in the banner, and in the status bar the text adverts
// that rotate every five seconds (a hover stops the rotation and shows the full text above the
// bar). A click opens the advert's link through the platform's URL opener. Owned by the main
// window; UI thread only.
class MainAdverts : public QObject {
    Q_OBJECT
public:
    MainAdverts();
    ~MainAdverts() override;

    // The banner's picture label, inside `banner`.
    void buildBanner(QWidget* banner);
    // "广告:" and the advert text, appended to the status bar's row.
    void buildStatusPart(QWidget* statusBar, QHBoxLayout* row);

    // Looks for the picture a former run kept (once the window is shown).
    void checkCache();
    // Shows the kept picture at once and asks the service for the current one.
    void requestPicture(WebNormalAdapter& adapter);
    // The service's picture has arrived (its path in the shared state).
    void onPictureResult();
    // The service's text adverts have arrived: the newest reply's take over, the rotation runs.
    void onTextResult(WebNormalAdapter& adapter);
    void stop();

    // One tick of the rotation (the 5 s timer calls it).
    void advertTick();
    // A click on the advert text or on the banner.
    void openCurrentAdvert();
    void openBannerLink();

    const AdvertRotation& advertRotation() const { return mAdverts; }
    QTimer& advertTimer() { return tmBottomAdv; }

    ClickableLabel* img1 = nullptr;
    QLabel* pnlStatusText = nullptr;
    ClickableLabel* pnlButtomAdvContent = nullptr;

private:
    void showPicture(const QString& path);
    void showFullText(QWidget* statusBar);

    AdvertRotation mAdverts;
    // Adverts of the request's list already taken: the request keeps every reply's adverts.
    qsizetype mAdvertsTaken = 0;
    QTimer tmBottomAdv;
    TPelkHintWindow* mHint = nullptr;
    QMovie* mBannerMovie = nullptr;
    QString mAdvertFolder;
    int mCachedAdvertNo = -1;
    QString mCachedAdvertPath;
};
