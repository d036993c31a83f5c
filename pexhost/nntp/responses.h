// responses.h - the news door's answers: each code of the reader protocol and of its
// authentication with the one text this server gives it (a few add what they name).
#pragma once

namespace nntp {

// Pairs each status code with its text as compile-time constants, so that handlers name an answer
// instead of spelling it out. A handler passes one to the output's Status, alone or with words of
// its own, as Refuse does with kAuthFailed. An empty text marks an answer whose words depend on
// the case.
struct Response {
    int code;
    const char *text;
};

// Connection and session.
inline constexpr Response kReadyPosting = {200, "news server ready, posting allowed"};
inline constexpr Response kReadyNoPosting = {201, "news server ready, no posting"};
inline constexpr Response kCapabilities = {101, "Capability list follows"};
inline constexpr Response kHelp = {100, "Help text follows"};
// Date supplies the text: the UTC time as 14 digits, YYYYMMDDHHMMSS.
inline constexpr Response kDate = {111, ""};
inline constexpr Response kGoodbye = {205, "Goodbye"};
inline constexpr Response kClosing = {400, ""};  // the text says why

// Groups and articles.
inline constexpr Response kGroupSelected = {211, ""};  // "count low high group"
inline constexpr Response kListFollows = {215, "Information follows"};
inline constexpr Response kArticleFollows = {220, ""};  // "n <message-id>"
inline constexpr Response kHeadFollows = {221, ""};
inline constexpr Response kBodyFollows = {222, ""};
inline constexpr Response kArticleExists = {223, ""};
inline constexpr Response kOverviewFollows = {224, "Overview information follows"};
inline constexpr Response kHeadersFollow = {225, "Headers follow"};
// The code of kHeadFollows again; a client tells the two apart by the command it sent.
inline constexpr Response kXhdrFollows = {221, "Header follows"};
inline constexpr Response kNewNewsFollows = {230, "List of new articles follows"};
inline constexpr Response kNewGroupsFollow = {231, "List of new newsgroups follows"};
inline constexpr Response kNoSuchGroup = {411, "No such newsgroup"};
inline constexpr Response kNoGroupSelected = {412, "No newsgroup selected"};
inline constexpr Response kNoCurrentArticle = {420, "Current article number is invalid"};
inline constexpr Response kNoNextArticle = {421, "No next article in this group"};
inline constexpr Response kNoPreviousArticle = {422, "No previous article in this group"};
inline constexpr Response kNoSuchNumber = {423, "No article with that number"};
inline constexpr Response kNoArticlesInRange = {423, "No articles in that range"};
inline constexpr Response kNoSuchId = {430, "No article with that message-id"};

// Posting.
inline constexpr Response kPosted = {240, "Article received OK"};
// An answer in the middle of an exchange: the client sends the article next and then waits for a
// second answer.
inline constexpr Response kSendArticle = {
    340, "Send article to be posted; end it with a line of a single dot"};
inline constexpr Response kPostingNotPermitted = {440, "Posting not permitted"};
inline constexpr Response kPostFailed = {441, ""};  // the text says why

// Authentication.
inline constexpr Response kAuthAccepted = {281, "Authentication accepted"};
// AuthInfo sends this for whatever name USER gives, without looking it up.
inline constexpr Response kPasswordRequired = {381, "Password required"};
inline constexpr Response kAuthRequired = {
    480, "Authentication required: AUTHINFO USER and PASS"};
// Refuse sends this code for a wrong password and for a locked name alike; only the text differs.
inline constexpr Response kAuthFailed = {481, "Authentication failed"};
// CheckPassword takes the stored name away, so each PASS needs a USER before it, also after a
// refusal.
inline constexpr Response kAuthOutOfSequence = {
    482, "Authentication commands issued out of sequence"};

// Errors of the command.
inline constexpr Response kUnknownCommand = {500, "Unknown command"};
inline constexpr Response kSyntaxError = {501, "Syntax error"};
inline constexpr Response kNotPermitted = {502, "Command unavailable"};
// CheckPassword borrows this code, with its own text, when the user store cannot be opened or time
// runs out; neither counts as a refused login.
inline constexpr Response kFault = {403, "The message base cannot be read now"};

}  // namespace nntp
