// Texts for the internet error codes (12001 and up) that the transport reports on both targets.
// Windows takes them from WinINet's own message table first; this table gives the same
// meanings where that table is missing (Linux, where libcurl failures are mapped to these codes).

#include <optional>
#include <string>

#include "platform/error_text.h"
#include "platform/internet.h"

namespace platform {

std::optional<std::string> InternetErrorMessage(uint32_t code) {
  switch (code) {
    case kInternetErrorTimeout:
      return "The operation timed out";
    case kInternetErrorExtended:
      return "An extended error was returned from the server";
    case kInternetErrorInternal:
      return "An internal error occurred in the internet extensions";
    case kInternetErrorInvalidUrl:
      return "The URL is invalid";
    case kInternetErrorUnrecognizedScheme:
      return "The URL does not use a recognized protocol";
    case kInternetErrorNameNotResolved:
      return "The server name or address could not be resolved";
    case kInternetErrorLoginFailure:
      return "The login request was denied";
    case kInternetErrorIncorrectHandleState:
      return "The operation is not valid in the handle's current state";
    case kInternetErrorCannotConnect:
      return "A connection with the server could not be established";
    case kInternetErrorConnectionAborted:
      return "The connection with the server was terminated abnormally";
    case kInternetErrorConnectionReset:
      return "The connection with the server was reset";
    case kInternetErrorCertDateInvalid:
      return "The date in the certificate is invalid or has expired";
    case kInternetErrorCertNameInvalid:
      return "The host name in the certificate is invalid or does not match";
    case kInternetErrorInvalidCa:
      return "The certificate authority is invalid or incorrect";
    case kInternetErrorCertNoRevocation:
      return "The revocation status of the certificate could not be checked";
    case kInternetErrorCertRevocationFailed:
      return "The certificate revocation check failed";
    case kHttpErrorHeaderNotFound:
      return "The requested header was not found";
    case kHttpErrorInvalidServerResponse:
      return "The server returned an invalid or unrecognized response";
    case kInternetErrorSecureChannel:
      return "An error occurred in the secure channel support";
    case kInternetErrorInvalidCertificate:
      return "The certificate is invalid";
    default:
      return std::nullopt;
  }
}

}  // namespace platform
