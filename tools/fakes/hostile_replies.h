#pragma once

#include "fake_http_reply.h"
#include "fake_http_request.h"

#include <QMap>
#include <QString>

#include <random>

// The replies of a broken or hostile backend, made from the fake's own by a seeded random choice.
// A share of the replies is changed, each by one family: values of another type, nulls, huge
// sizes, deep nesting, objects with many keys, odd status codes, broken transports. The same seed
// gives the same sequence of choices.
//
// The auto-login keeps what makes it an acceptance ("success" and the token of an object "data"),
// so a run never holds the rejections that rightly end a session; everything else is fair game.
class HostileReplies
{
public:
    enum class Family { Types, Nulls, Sizes, Depth, Keys, Status, Transport };

    explicit HostileReplies(quint32 seed, double share = 0.5);

    // What the server does instead of sending the route's answer.
    FakeFault rewrite(const FakeHttpRequest& request, FakeHttpReply reply);

    // How many replies each family changed, as "types 3, nulls 1, ...".
    QString summary() const;

private:
    FakeFault changeJson(const FakeHttpRequest& request, FakeHttpReply reply, Family family);
    FakeFault changePicture(FakeHttpReply reply, Family family);
    FakeFault changeStatus(const FakeHttpRequest& request, FakeHttpReply reply);
    FakeFault breakTransport(FakeHttpReply reply);

    int pick(int count);
    template <typename T, size_t N>
    const T& pickOf(const T (&choices)[N])
    {
        return choices[pick(int(N))];
    }

    std::mt19937 m_random;
    double m_share;
    QMap<Family, int> m_counts;
};
