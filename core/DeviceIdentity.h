#pragma once

#include "core/Log.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the account requests tell the service about this computer: the device id (from the
// processor's identification, computed on every request), the operating-system text and a short
// description of the first disk drive.
class DeviceIdentity {
public:
    DeviceIdentity();
    virtual ~DeviceIdentity();

    // The device id: 16 upper-case hexadecimal digits (leaf-1 EDX then EAX), or empty where the
    // processor gives no identification. Writes five DEBUG lines on every call. Any thread.
    QString GetDeviceId();
    QByteArray ReadCpuId();

    // Sets osVersion; done once at construction of the utility singleton.
    void InitOsVersion();
    // Builds machineInfo: "&SystemName=...&SerialNumber=...&Model=..." from the first disk
    // drive, in the order the system lists them, at most three parts. Each value has characters
    // below 33 removed from both ends and is form-encoded, so a value holding "&" or "=" cannot
    // add a parameter to the request it is appended to.
    void InitMachineInfo();
    // The "name=value" parts for the first disk drive.
    void QueryDiskInfo(QStringList& list);

    // Characters with codes below 33 (blanks and controls) removed from both ends.
    static QString trimControls(const QString& text);

    QString osVersion;
    QString machineInfo;

protected:
    // Where the identification lines go; the utility singleton writes them to its own log.
    virtual void writeDeviceLog(LogLevel level, const QByteArray& text);
};
