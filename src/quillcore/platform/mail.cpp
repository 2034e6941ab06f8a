/*
 * Builds a mail record from loose fields and passes it to the current hand-off, which tests can
 * replace and which otherwise turns the record into a percent-encoded mailto: address and starts
 * xdg-open on it. SendMailMessage is the single path: BuildMailMessage fills the record, the
 * hand-off is copied under a mutex, and the copy runs outside the lock. The four canned requests
 * only preset recipient, subject and body. SendMail feeds them through the same path with the
 * compose window on and no sender or attachment.
 */
#include "platform/mail.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

// Passed to posix_spawnp so the opener sees the same environment variables as this program.
extern char** environ;

namespace quill::platform {

MailMessage BuildMailMessage(const std::string& recipientName, const std::string& recipientAddress,
                             const std::string& senderName, bool showDialog,
                             const std::string& attachmentPath, const std::string& body,
                             const std::string& subject, const std::string& senderAddress) {
  MailMessage m;
  m.subject = subject;
  // Example: empty body with attachment "a.dxf" gives kAttachedFileNote as the text; a non-empty
  // body is kept even with an attachment.
  m.noteText = (body.empty() && !attachmentPath.empty()) ? std::string(kAttachedFileNote) : body;
  if (!senderAddress.empty()) {
    m.originator = MailRecipient{senderName.empty() ? senderAddress : senderName, "SMTP:" + senderAddress};
  }
  if (!recipientAddress.empty()) {
    m.recipients.push_back({recipientName.empty() ? recipientAddress : recipientName, recipientAddress});
  }
  if (!attachmentPath.empty()) m.files.push_back({attachmentPath, -1});
  m.showDialog = showDialog;
  return m;
}

namespace {

// Function-local statics are built on first use, so the hand-off works even when called during
// another file's static initialisation.
std::mutex& HandOffMutex() {
  static std::mutex mutex;
  return mutex;
}

MailHandOff& CurrentHandOff() {
  static MailHandOff handOff;
  return handOff;
}

}  // namespace

void SetMailHandOff(MailHandOff handOff) {
  std::lock_guard lock(HandOffMutex());
  CurrentHandOff() = std::move(handOff);
}

int SendMailMessage(const std::string& recipientName, const std::string& recipientAddress,
                    const std::string& senderName, bool showDialog, const std::string& attachmentPath,
                    const std::string& body, const std::string& subject, const std::string& senderAddress) {
  const MailMessage message = BuildMailMessage(recipientName, recipientAddress, senderName, showDialog,
                                               attachmentPath, body, subject, senderAddress);
  MailHandOff handOff;
  {
    std::lock_guard lock(HandOffMutex());
    handOff = CurrentHandOff();
  }
  // An empty std::function tests false, which is how an empty hand-off restores the default.
  return handOff ? handOff(message) : OpenMailto(message);
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Worst case, every byte becomes three characters.
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble then low nibble: byte 0xC3 gives "%C3", a space gives "%20", "@" gives "%40".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

namespace {

// Mail bodies end lines with CR LF; lone CRs and LFs are made into pairs.
std::string CrLf(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += "\r\n";
      // A CR directly followed by LF is consumed as one break: "a\r\nb\nc\r" becomes
      // "a\r\nb\r\nc\r\n".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string MailtoUrl(const MailMessage& message) {
  std::string url = "mailto:";
  // Only the first recipient is used; with none, the address part stays empty.
  if (!message.recipients.empty()) url += PercentEncode(message.recipients.front().address);
  std::string body = message.noteText;
  for (const auto& file : message.files) {
    // Each file is named on its own paragraph after any text, because the address cannot carry the
    // file itself.
    if (!body.empty()) body += "\r\n\r\n";
    body += "Please attach the file: " + file.path;
  }
  char separator = '?';
  if (!message.subject.empty()) {
    url += separator + std::string("subject=") + PercentEncode(message.subject);
    separator = '&';
  }
  // CR LF pairs are encoded as %0D%0A.
  if (!body.empty()) url += separator + std::string("body=") + PercentEncode(CrLf(body));
  return url;
}

int OpenMailto(const MailMessage& message) {
  const std::string url = MailtoUrl(message);
  // Started directly, without a shell, so nothing in the text is ever interpreted.
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The opener's output is sent to /dev/null so it does not mix into this program's output; stdin
  // is inherited.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started =
      posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A non-zero result, for example when xdg-open is not found on PATH, means no child exists to
  // wait for.
  if (started != 0) return 1;
  int status = 0;
  // A wait interrupted by a signal is retried; any other wait error gives 1.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  // A child ended by a signal also counts as failure.
  return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? 0 : 1;
}

MailRequest BugReportMail(const std::string& versionText) {
  // Fields in MailRequest order: recipient name, recipient address, subject, then a body of the
  // version text, a fixed prompt and the product address.
  return {QUILL_MAKER_NAME, QUILL_MAKER_MAIL, "Quillworks",
          versionText + "        Bug Report:  Please describe the problem, thank you. : )" + "    " +
              QUILL_PRODUCT_URL};
}

MailRequest TellMeMail(const std::string& versionText) {
  return {QUILL_MAKER_NAME, QUILL_MAKER_MAIL, "Quillworks",
          versionText + "  Hi, tal, I gotta tell you...." + "    " + QUILL_PRODUCT_URL};
}

MailRequest WriteToMeMail(const std::string& versionText) {
  return {QUILL_MAKER_NAME, QUILL_MAKER_MAIL2, "Quillworks",
          versionText + "  " + "\r\n\r\n" + "Messenger: " + QUILL_MAKER_MESSENGER + " (" + QUILL_MAKER_NAME +
              ")" + "    " + QUILL_MAKER_URL};
}

MailRequest AboutLabelMail(const std::string& versionText) {
  return {QUILL_MAKER_NAME, QUILL_MAKER_MAIL2, "Quillworks",
          versionText + "  Hi, tal, I gotta tell you...." + "    " + QUILL_MAKER_URL};
}

int SendMail(const MailRequest& request) {
  // Empty sender name, attachment and sender address mean the message gets no originator and no
  // file.
  return SendMailMessage(request.recipientName, request.recipientAddress, "", true, "", request.body,
                         request.subject, "");
}

}  // namespace quill::platform
