// The mail handed to the mail program: its fields, the mailto: address the default hand-off
// opens, and the mails the program's buttons send.
#include "platform/mail.h"

#include <gtest/gtest.h>

namespace quill::platform {
namespace {

// The arguments run: recipient name, recipient address, originator name, show-dialog flag, file
// path, note text, subject, originator address; the checks below pin how each lands in the
// message.
TEST(MailMessageTest, FieldsFollowTheArguments) {
  const auto full = BuildMailMessage("Ann", "ann@example.org", "Bob", true, "/tmp/a.txt", "Hello", "Subj",
                                     "bob@example.org");
  EXPECT_EQ(full.subject, "Subj");
  EXPECT_EQ(full.noteText, "Hello");
  ASSERT_TRUE(full.originator);
  EXPECT_EQ(full.originator->name, "Bob");
  // Only the originator's address gains the "SMTP:" prefix; the recipient's address below is kept
  // exactly as given.
  EXPECT_EQ(full.originator->address, "SMTP:bob@example.org");
  ASSERT_EQ(full.recipients.size(), 1u);
  EXPECT_EQ(full.recipients[0].name, "Ann");
  EXPECT_EQ(full.recipients[0].address, "ann@example.org");
  ASSERT_EQ(full.files.size(), 1u);
  EXPECT_EQ(full.files[0].path, "/tmp/a.txt");
  // An attached file is given position -1.
  EXPECT_EQ(full.files[0].position, -1);
  EXPECT_TRUE(full.showDialog);

  // Names fall back to the addresses; an attachment without a body gets the fixed note.
  const auto bare =
      BuildMailMessage("", "ann@example.org", "", false, "/tmp/a.txt", "", "", "bob@example.org");
  // The fixed note replaces an empty body only when a file is attached; in the third case below,
  // with no path, the empty body stays empty.
  EXPECT_EQ(bare.noteText, "Please see the attached file.");
  EXPECT_EQ(bare.originator->name, "bob@example.org");
  EXPECT_EQ(bare.recipients[0].name, "ann@example.org");
  EXPECT_FALSE(bare.showDialog);

  // Without addresses there is no originator and no recipient; without a path no file.
  const auto empty = BuildMailMessage("Ann", "", "Bob", false, "", "", "", "");
  // The names "Ann" and "Bob" are dropped here: a party is built only from an address, never from
  // a name alone.
  EXPECT_FALSE(empty.originator);
  EXPECT_TRUE(empty.recipients.empty());
  EXPECT_TRUE(empty.files.empty());
  EXPECT_EQ(empty.noteText, "");
}

TEST(MailtoTest, EncodesSubjectAndBody) {
  // Letters, digits and "~_.-" pass through; a space becomes %20 rather than "+", and "é" becomes
  // its two UTF-8 bytes, %C3%A9.
  EXPECT_EQ(PercentEncode("a b&c=d?/é~_.-"), "a%20b%26c%3Dd%3F%2F%C3%A9~_.-");
  auto message = BuildMailMessage("Ann", "ann+x@example.org", "", true, "", "line 1\nline 2", "Hi & bye", "");
  // The "+" and "@" of the address are encoded as well, the subject comes before the body, and the
  // body's "\n" is sent as CRLF, %0D%0A.
  EXPECT_EQ(MailtoUrl(message),
            "mailto:ann%2Bx%40example.org?subject=Hi%20%26%20bye&body=line%201%0D%0Aline%202");
  // A mailto: address cannot carry a file: the body names it.
  message = BuildMailMessage("", "", "", true, "/tmp/report.txt", "", "", "");
  // With no recipient the URL has nothing between "mailto:" and "?"; the body is the fixed note, a
  // blank line, then a request naming the encoded path.
  EXPECT_EQ(MailtoUrl(message),
            "mailto:?body=Please%20see%20the%20attached%20file.%0D%0A%0D%0APlease%20attach%20the%20file%3A%"
            "20%2Ftmp%"
            "2Freport.txt");
  // An empty subject and body add no "?" query at all.
  EXPECT_EQ(MailtoUrl(BuildMailMessage("", "a@example.org", "", true, "", "", "", "")),
            "mailto:a%40example.org");
}

class SendMailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each handed-off message is recorded; returning 7 lets the tests see that the send calls pass
    // the hand-off's own result back.
    SetMailHandOff([this](const MailMessage& m) {
      sent.push_back(m);
      return 7;
    });
  }
  // Clearing the hand-off keeps the recording lambda, which captures this fixture, from being
  // called after the fixture is gone.
  void TearDown() override { SetMailHandOff({}); }
  std::vector<MailMessage> sent;
};

TEST_F(SendMailTest, HandsTheMessageOffAndReturnsItsCode) {
  EXPECT_EQ(SendMailMessage("Ann", "ann@example.org", "", true, "", "Body", "Subject", ""), 7);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].subject, "Subject");
  EXPECT_EQ(sent[0].recipients[0].address, "ann@example.org");
}

TEST_F(SendMailTest, ProgramMailsGoToTheMakerWithTheVersion) {
  const std::string version = "Version 2.3.4 Build 5";
  const MailRequest requests[] = {BugReportMail(version), TellMeMail(version), WriteToMeMail(version),
                                  AboutLabelMail(version)};
  for (const auto& r : requests)
    EXPECT_EQ(SendMail(r), 7);
  // The hand-off is called once per request in order, so sent[i] belongs to requests[i].
  ASSERT_EQ(sent.size(), 4u);
  for (const auto& m : sent) {
    EXPECT_EQ(m.subject, "Quillworks");
    EXPECT_TRUE(m.showDialog);
    EXPECT_FALSE(m.originator);
    EXPECT_TRUE(m.files.empty());
    ASSERT_EQ(m.recipients.size(), 1u);
    EXPECT_EQ(m.recipients[0].name, QUILL_MAKER_NAME);
    EXPECT_NE(m.recipients[0].address.find("@example.org"), std::string::npos);
    // rfind at position 0 checks that each note starts with the version text.
    EXPECT_EQ(m.noteText.rfind(version, 0), 0u) << m.noteText;
  }
  EXPECT_EQ(
      sent[0].noteText,
      version + "        Bug Report:  Please describe the problem, thank you. : )    " + QUILL_PRODUCT_URL);
  EXPECT_EQ(sent[1].noteText, version + "  Hi, tal, I gotta tell you....    " + QUILL_PRODUCT_URL);
  // Only the third mail, from WriteToMeMail, goes to the second maker address; the bug report goes
  // to the first.
  EXPECT_EQ(sent[2].recipients[0].address, QUILL_MAKER_MAIL2);
  EXPECT_EQ(sent[2].noteText, version + "  \r\n\r\nMessenger: " + QUILL_MAKER_MESSENGER + " (" +
                                  QUILL_MAKER_NAME + ")    " + QUILL_MAKER_URL);
  EXPECT_EQ(sent[3].noteText, version + "  Hi, tal, I gotta tell you....    " + QUILL_MAKER_URL);
  EXPECT_EQ(sent[0].recipients[0].address, QUILL_MAKER_MAIL);
}

// With PATH naming a missing folder no opener program can be found, and OpenMailto reports 1; PATH
// is put back before the check so later tests see the old value.
TEST(OpenMailtoTest, WithoutAnOpenerTheResultIsOne) {
  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  ::setenv("PATH", "/nonexistent", 1);
  const int code = OpenMailto(BuildMailMessage("", "a@example.org", "", true, "", "x", "y", ""));
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(code, 1);
}

}  // namespace
}  // namespace quill::platform
