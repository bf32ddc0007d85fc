// The method codec between the application and the host: calls and replies as CBOR.
//
// Invariants beyond "no crash" and no undefined behaviour (a real status converted to an integer):
// - a reply is success only for the integer status 0 with one value, an error only for the integer
//   status 1 with code, message and details; anything else non-empty is the error "bad-reply";
// - decoding what was encoded gives the same call or reply back.

#include "fuzz_support.h"

#include "engine/method_channel.h"

#include <QCborArray>

using namespace kestro;
using kestro::fuzz::check;

namespace {

bool sameReply(const MethodReply &a, const MethodReply &b)
{
    return a.kind == b.kind && a.errorCode == b.errorCode && a.errorMessage == b.errorMessage
        && a.value.toCbor() == b.value.toCbor();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 14)
        return 0;
    const QByteArray message(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const auto call = method_codec::decodeCall(message)) {
        const auto again = method_codec::decodeCall(method_codec::encodeCall(*call));
        check(again && again->method == call->method && again->arguments.toCbor() == call->arguments.toCbor(),
              "a call does not survive encoding");
    }

    const MethodReply reply = method_codec::decodeReply(message);
    if (message.isEmpty()) {
        check(reply.kind == MethodReply::Kind::NotImplemented, "the empty reply is not 'not implemented'");
        return 0;
    }
    check(reply.kind != MethodReply::Kind::NotImplemented, "a non-empty reply read as 'not implemented'");
    const QCborValue value = QCborValue::fromCbor(message);
    const QCborArray array = value.toArray();
    const bool integerStatus = !array.isEmpty() && array.at(0).isInteger();
    const bool success = integerStatus && array.at(0).toInteger() == 0 && array.size() == 2;
    const bool error = integerStatus && array.at(0).toInteger() == 1 && array.size() == 4;
    if (reply.kind == MethodReply::Kind::Success)
        check(success, "a success without status 0");
    else if (!error)
        check(reply.errorCode == u"bad-reply" && reply.errorMessage == u"The reply could not be decoded.",
              "a reply without status taken for an answer");
    const MethodReply again = method_codec::decodeReply(method_codec::encodeReply(reply));
    check(sameReply(again, reply), "a reply does not survive encoding");
    return 0;
}
