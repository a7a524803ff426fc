#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// Where the panel and the payments take each card provider's credentials from: the test payment
// configuration while test payments are on (trimmed texts, empty when missing), else the kiosk
// configuration.
namespace provider_credentials {

struct Teya
{
    QString clientId;
    QString clientSecret;
};

struct Dojo
{
    QString apiKey;
    QString resellerId;
    QString softwareHouseId;
};

struct Worldpay
{
    QString paypointRef;
    QString posId;
    QString posReference;
    QString activationCode;
    bool live = false;

    bool complete() const;
};

// From the configuration: the test payment configuration's when testPayments is set.
Teya teya(bool testPayments);
// The credentials of the current mode.
Teya teya();
// From the configuration only: the test payment configuration's when testPayments is set.
Dojo dojo(bool testPayments);
// The credentials of the current mode: the key a Dojo terminal is chosen with and pays with.
Dojo dojo();
// As dojo(), and outside test payments a key missing from the configuration is looked up in the
// stored session ("data"."kiosk"."integration", else "data"."kiosk"."dojo_api_key"); a key found
// there is written back to the configuration with the non-empty ids.
QCoro::Task<Dojo> dojoWithStoredFallback();
Worldpay worldpay();
// Whether a Worldpay environment setting names production.
bool isLiveWorldpay(const QString& environment);

}  // namespace provider_credentials
