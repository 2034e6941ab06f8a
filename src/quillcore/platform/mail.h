#pragma once
// Handing a prepared mail to the user's mail program: the problem report and the messages to the
// maker. The message is built as a mail program expects it and passed to a hand-off; the default
// hand-off opens a mailto: address with the desktop's opener, so the user's mail program shows
// the compose window and the user sends it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::platform {

// The maker's names and addresses. Builds set them with -DQUILL_MAKER_NAME="..." and so on; the
// placeholders lie under the reserved example.org domain.
#ifndef QUILL_MAKER_NAME
#define QUILL_MAKER_NAME "Talvek Orvane"
#endif
#ifndef QUILL_MAKER_MAIL
#define QUILL_MAKER_MAIL "talvek@example.org"
#endif
#ifndef QUILL_MAKER_MAIL2
#define QUILL_MAKER_MAIL2 "orvane@example.org"
#endif
#ifndef QUILL_MAKER_MESSENGER
#define QUILL_MAKER_MESSENGER "talvek.orvane@im.example.org"
#endif
#ifndef QUILL_PRODUCT_URL
#define QUILL_PRODUCT_URL "https://quillworks.example.org/"
#endif
#ifndef QUILL_MAKER_URL
#define QUILL_MAKER_URL "https://talvek.example.org/"
#endif

struct MailRecipient {
  std::string name;
  std::string address;
};

struct MailAttachment {
  std::string path;
  int position = -1;  // -1: not placed in the text
};

// A mail as handed to the mail program.
struct MailMessage {
  std::string subject;
  std::string noteText;
  std::optional<MailRecipient> originator;  // address prefixed with "SMTP:"
  std::vector<MailRecipient> recipients;    // at most one, the primary recipient
  std::vector<MailAttachment> files;        // at most one
  bool showDialog = false;                  // the mail program shows its compose window
};

inline constexpr const char* kAttachedFileNote = "Please see the attached file.";

// The message of a SendMailMessage call. The note text is Body, or kAttachedFileNote when Body is
// empty and an attachment is given. The originator is present only with a sender address (its
// name the sender name, or the address when that is empty); the one recipient only with a
// recipient address (likewise named; the address unchanged).
MailMessage BuildMailMessage(const std::string& recipientName, const std::string& recipientAddress,
                             const std::string& senderName, bool showDialog,
                             const std::string& attachmentPath, const std::string& body,
                             const std::string& subject, const std::string& senderAddress);

// Hands a message to the mail program; returns the mail program's result code, 0 for success.
using MailHandOff = std::function<int(const MailMessage&)>;
// Replaces the hand-off (tests record the message); an empty function restores the default.
void SetMailHandOff(MailHandOff handOff);

// Builds the message and hands it off. The result code is returned and shown to nobody; without
// any way to reach a mail program it is 1 and nothing is sent.
int SendMailMessage(const std::string& recipientName, const std::string& recipientAddress,
                    const std::string& senderName, bool showDialog, const std::string& attachmentPath,
                    const std::string& body, const std::string& subject, const std::string& senderAddress);

// Percent-encoding for a mailto: address: every byte except the unreserved characters
// (letters, digits, "-", ".", "_", "~") becomes %XX.
std::string PercentEncode(std::string_view text);
// The mailto: address of a message: the recipient's address, the subject and the body, whose
// line breaks become CR LF. A mailto: address cannot carry a file, so an attachment is named at
// the end of the body for the user to attach.
std::string MailtoUrl(const MailMessage& message);
// The default hand-off: opens the mailto: address with xdg-open. 0 when the opener started and
// reported success, 1 when there is no opener or it failed.
int OpenMailto(const MailMessage& message);

// The mails the program sends (all with the compose window, no attachment, no sender), given the
// version text of the program.
struct MailRequest {
  std::string recipientName;
  std::string recipientAddress;
  std::string subject;
  std::string body;
};
// The "Bug Report" button.
MailRequest BugReportMail(const std::string& versionText);
// The "Tell me your.." button.
MailRequest TellMeMail(const std::string& versionText);
// "Write to me" in the about box.
MailRequest WriteToMeMail(const std::string& versionText);
// The mail label in the about box.
MailRequest AboutLabelMail(const std::string& versionText);
// Sends one of the mails above through SendMailMessage.
int SendMail(const MailRequest& request);

}  // namespace quill::platform
