#pragma once

#include <QString>

// The picture-advert cache: the folder "KelvaroAD" in the member's cache folder, holding
// "adgif_<n>.gif" (n 1 to 10) as the service names them.
class AdvertCache {
public:
    static constexpr int MaxNumber = 10;
    static constexpr qint64 MinUsableSize = 128;  // shorter files are broken downloads

    // The folder (created when missing); empty when it cannot be made.
    static QString folder();

    struct Found {
        int number = -1;  // -1: none
        QString path;
    };
    // Removes cached pictures shorter than MinUsableSize (each logged) and returns the first
    // usable one. A file that cannot be removed is passed over, so the search always ends. A
    // picture that is not whole (a frame that does not decode, a GIF whose blocks do not run to
    // its trailer: a download cut short or overwritten) is passed over too, so the service's
    // copy is fetched again; it stays until a whole download takes its place.
    static Found check(const QString& folder);
};
