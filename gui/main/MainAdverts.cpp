/*
 * Drives the main window's two adverts: the banner picture, shown from the cache folder at once
 * and replaced by the picture the service sends, and the status bar's text adverts, which
 * AdvertRotation moves on every five seconds. buildBanner and buildStatusPart create the labels
 * that every later call uses. checkCache must run before requestPicture, which passes the cached
 * number and folder to the service. onPictureResult reads the service's answer from the shared
 * GlobalValUtil state, and onTextResult reads it from the adapter. Hovering the text pauses the
 * rotation and shows the full text in a hint window, and a click on either advert opens its
 * address through linkFor.
 */
#include "gui/main/MainAdverts.h"

#include "core/Constants.h"
#include "core/GlobalValUtil.h"
#include "core/Log.h"
#include "gui/main/AdvertCache.h"
#include "gui/main/TPelkHintWindow.h"
#include "gui/widgets/ChineseFonts.h"
#include "gui/widgets/ClickableLabel.h"
#include "platform/UrlOpener.h"
#include "webapi/WebNormalAdapter.h"

#include <QFile>
#include <QHBoxLayout>
#include <QMovie>

namespace {

void uiLog(LogLevel level, const QByteArray& text) {
    writeLog(level, Const::kLogUi, text);
}

}  // namespace

MainAdverts::MainAdverts() {
    // The timer is set to 5000 ms but not started here; onTextResult starts it.
    tmBottomAdv.setInterval(5000);
    connect(&tmBottomAdv, &QTimer::timeout, this, &MainAdverts::advertTick);
}

MainAdverts::~MainAdverts() {
    // The hint window is created on the first hover and deleted here.
    delete mHint;
}

void MainAdverts::buildBanner(QWidget* banner) {
    auto* bannerLayout = new QHBoxLayout(banner);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    img1 = new ClickableLabel(banner);
    img1->setObjectName(QStringLiteral("img1"));
    img1->setScaledContents(true);
    // The Ignored size policy and scaled contents let the layout size the picture to the banner,
    // rather than the picture sizing the banner.
    img1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    bannerLayout->addWidget(img1);
    connect(img1, &ClickableLabel::clicked, this, &MainAdverts::openBannerLink);
}

void MainAdverts::buildStatusPart(QWidget* statusBar, QHBoxLayout* row) {
    pnlStatusText = new QLabel(QStringLiteral("广告:"), statusBar);
    pnlStatusText->setObjectName(QStringLiteral("pnlStatusText"));
    pnlStatusText->setFont(ChineseFonts::boldSong(10));
    pnlStatusText->setStyleSheet(QStringLiteral("color: red;"));
    pnlButtomAdvContent = new ClickableLabel(statusBar);
    pnlButtomAdvContent->setObjectName(QStringLiteral("pnlButtomAdvContent"));
    // Plain text keeps the service's advert text from being read as rich text.
    pnlButtomAdvContent->setTextFormat(Qt::PlainText);
    pnlButtomAdvContent->setFont(ChineseFonts::boldSong(10));
    pnlButtomAdvContent->setStyleSheet(QStringLiteral("color: blue;"));
    pnlButtomAdvContent->setAlignment(Qt::AlignCenter);
    row->addWidget(pnlStatusText);
    // Stretch 1 gives the advert the row's spare width, centred.
    row->addWidget(pnlButtomAdvContent, 1);

    connect(pnlButtomAdvContent, &ClickableLabel::clicked, this, &MainAdverts::openCurrentAdvert);
    // Hovering stops the rotation and shows the advert's full text above the bar.
    connect(pnlButtomAdvContent, &ClickableLabel::entered, this,
            [this, statusBar] { showFullText(statusBar); });
    connect(pnlButtomAdvContent, &ClickableLabel::left, this, [this] {
        tmBottomAdv.start();
        if (mHint)
            mHint->hide();
    });
}

void MainAdverts::showFullText(QWidget* statusBar) {
    // The rotation stops even when there is no full text to show; only leaving the label restarts
    // it.
    tmBottomAdv.stop();
    const auto& current = mAdverts.current();
    if (!current || current->full_msg.isEmpty())
        return;
    if (!mHint)
        mHint = new TPelkHintWindow;
    const QPoint barTop = statusBar->mapToGlobal(QPoint(0, 0));
    // The hint is anchored at the middle of the advert text; for example, a bar at x 100, a label
    // 40 wide and an advert 400 wide give 100 + 40 + 200 = 340.
    const int anchorX = barTop.x() + pnlStatusText->width() + pnlButtomAdvContent->width() / 2;
    mHint->activateHint(current->full_msg, anchorX, barTop.y());
}

void MainAdverts::checkCache() {
    mAdvertFolder = AdvertCache::folder();
    const AdvertCache::Found found = AdvertCache::check(mAdvertFolder);
    // The number is -1 and the path empty when no usable picture is cached or the folder could not
    // be made.
    mCachedAdvertNo = found.number;
    mCachedAdvertPath = found.path;
}

void MainAdverts::requestPicture(WebNormalAdapter& adapter) {
    // The cached picture shows until the service's answer brings another one (an unchanged
    // picture is not fetched again).
    if (!mCachedAdvertPath.isEmpty())
        showPicture(mCachedAdvertPath);
    // The folder is passed in the file system's encoding.
    adapter.GetGifAdvert(mCachedAdvertNo, QFile::encodeName(mAdvertFolder));
}

void MainAdverts::onPictureResult() {
    const GlobalValUtil* state = GlobalValUtil::instance();
    if (state)
        showPicture(QString::fromUtf8(state->mGifAdvertPath.get()));
}

void MainAdverts::showPicture(const QString& path) {
    if (path.isEmpty())
        return;
    // The movie is parented to img1, and the label takes the new movie before the old one is
    // deleted, so the label never holds a deleted movie.
    auto* movie = new QMovie(path, QByteArray(), img1);
    if (movie->isValid()) {
        movie->setSpeed(100);
        img1->setMovie(movie);
        movie->start();
        delete mBannerMovie;
        mBannerMovie = movie;
        uiLog(LogLevel::Info, "advert picture shown: " + QFile::encodeName(path));
        return;
    }
    // A file that QMovie cannot play is tried as a still picture; if that works, the previous
    // movie is dropped.
    delete movie;
    const QPixmap picture(path);
    if (picture.isNull()) {
        uiLog(LogLevel::Warn, "advert picture unreadable: " + QFile::encodeName(path));
        return;
    }
    img1->setPixmap(picture);
    delete mBannerMovie;
    mBannerMovie = nullptr;
    uiLog(LogLevel::Info, "advert picture shown: " + QFile::encodeName(path));
}

void MainAdverts::openBannerLink() {
    const GlobalValUtil* state = GlobalValUtil::instance();
    // The address comes from the shared state; an empty address or "null" opens nothing.
    const QString link = AdvertRotation::linkFor(state ? state->mTopAdvUrl.get() : QString());
    if (!link.isEmpty())
        UrlOpener::openUrl(link);
}

void MainAdverts::onTextResult(WebNormalAdapter& adapter) {
    // The request appends each reply's adverts to the ones before; the status bar shows only the
    // newest reply's. A reply without adverts leaves the shown ones as they are.
    const QList<TAdver_Tag2> all = adapter.textAdvertRequest().mAdverts.get();
    // For example, with 3 adverts taken before and a reply listing 5, latest holds the last 2 and
    // mAdvertsTaken becomes 5; std::min turns a list shorter than before into an empty latest.
    const QList<TAdver_Tag2> latest = all.mid(std::min(mAdvertsTaken, all.size()));
    mAdvertsTaken = all.size();
    if (!latest.isEmpty())
        mAdverts.setAdverts(latest);
    uiLog(LogLevel::Info, "text adverts shown: " + QByteArray::number(mAdverts.adverts().size()));
    // The first tick runs at once, so a new list shows without waiting 5 s, and start restarts the
    // interval.
    advertTick();
    tmBottomAdv.start();
}

void MainAdverts::stop() {
    tmBottomAdv.stop();
}

void MainAdverts::advertTick() {
    const auto shown = mAdverts.tick();
    // With an empty list the label keeps its text.
    if (!shown)
        return;
    pnlButtomAdvContent->setText(shown->short_msg);
    // The tooltip is cleared; the hint window shows the full text instead.
    pnlButtomAdvContent->setToolTip(QString());
}

void MainAdverts::openCurrentAdvert() {
    const auto& current = mAdverts.current();
    if (!current)
        return;
    const QString link = AdvertRotation::linkFor(current->url);
    if (!link.isEmpty())
        UrlOpener::openUrl(link);
}
