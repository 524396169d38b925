// The token as text: where its file goes, how it is made and compared, and how it
// is found in what a browser sends.
#include "web/web_token.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quillon::web {
namespace {

// A valid token of 64 lowercase hex characters, used as the known value throughout.
const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

struct FolderCase {
  const char* name;
  TokenOwner owner;
  TokenEnvironment env;
  std::string folder;
};

class TokenFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(TokenFolderTest, ChoosesFromTheEnvironment) {
  EXPECT_EQ(TokenFolder(GetParam().owner, GetParam().env), GetParam().folder);
}

constexpr auto kWindow = TokenOwner::Window;
constexpr auto kService = TokenOwner::Service;

// The environment is given as three values, in this order: a config folder, a home folder and a
// state directory list. The window uses the config folder plus quillon, else home plus
// .config/quillon, and ignores the state list. The service prefers the first entry of the
// colon-separated state list and otherwise falls back the same way. Relative values are skipped,
// and when nothing absolute is left the result is empty.
INSTANTIATE_TEST_SUITE_P(
    Environments, TokenFolderTest,
    ::testing::Values(
        FolderCase{"WindowHome", kWindow, {"", "/home/ann", ""}, "/home/ann/.config/quillon"},
        FolderCase{"WindowXdg", kWindow, {"/cfg", "/home/ann", ""}, "/cfg/quillon"},
        FolderCase{"WindowRelativeXdgIgnored",
                   kWindow,
                   {"cfg", "/home/ann", ""},
                   "/home/ann/.config/quillon"},
        FolderCase{"WindowIgnoresStateDirectory",
                   kWindow,
                   {"", "/home/ann", "/var/lib/quillon"},
                   "/home/ann/.config/quillon"},
        FolderCase{"WindowNothing", kWindow, {"", "", ""}, ""},
        FolderCase{"WindowRelativeHome", kWindow, {"", "home", ""}, ""},
        FolderCase{
            "ServiceState", kService, {"/cfg", "/root", "/var/lib/quillon"}, "/var/lib/quillon"},
        FolderCase{
            "ServiceFirstOfSeveral", kService, {"", "", "/var/lib/a:/var/lib/b"}, "/var/lib/a"},
        FolderCase{
            "ServiceWithoutSystemd", kService, {"", "/home/ann", ""}, "/home/ann/.config/quillon"},
        FolderCase{"ServiceXdgWithoutSystemd", kService, {"/cfg", "/home/ann", ""}, "/cfg/quillon"},
        FolderCase{"ServiceRelativeState",
                   kService,
                   {"", "/home/ann", "quillon"},
                   "/home/ann/.config/quillon"},
        FolderCase{"ServiceNothing", kService, {"", "", ""}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// All sixteen calls must give valid token text, and any repeat would shrink the set below 16.
TEST(GenerateTokenTest, GivesDistinctTokenTexts) {
  std::set<std::string> seen;
  for (int i = 0; i < 16; ++i) {
    const std::string token = GenerateToken();
    EXPECT_TRUE(IsTokenText(token)) << token;
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 16u);
}

struct EqualCase {
  const char* name;
  std::string given;
  std::string expected;
  bool equal;
};

class TokensEqualTest : public ::testing::TestWithParam<EqualCase> {};

TEST_P(TokensEqualTest, MatchesOnlyTheSameText) {
  EXPECT_EQ(TokensEqual(GetParam().given, GetParam().expected), GetParam().equal);
}

// Copies kToken with its last character replaced, giving a token that differs in one place only.
std::string WithLast(char c) {
  std::string t = kToken;
  t.back() = c;
  return t;
}

// Equality needs the same length and the same bytes and is case-sensitive. It never holds when
// either side is empty, not even for two empty strings.
INSTANTIATE_TEST_SUITE_P(
    Pairs, TokensEqualTest,
    ::testing::Values(EqualCase{"Same", kToken, kToken, true},
                      EqualCase{"LastDiffers", WithLast('0'), kToken, false},
                      EqualCase{"FirstDiffers", "1" + kToken.substr(1), kToken, false},
                      EqualCase{"Prefix", kToken.substr(0, 63), kToken, false},
                      EqualCase{"Longer", kToken + "0", kToken, false},
                      EqualCase{"EmptyGiven", "", kToken, false},
                      EqualCase{"EmptyExpected", kToken, "", false},
                      EqualCase{"BothEmpty", "", "", false},
                      EqualCase{"OtherCase", "0123456789ABCDEF" + kToken.substr(16), kToken,
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

struct FindCase {
  const char* name;
  std::string text;
  std::optional<std::string> token;
};

class TokenFromQueryTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(TokenFromQueryTest, FindsTheOneTokenParameter) {
  EXPECT_EQ(TokenFromQuery(GetParam().text), GetParam().token);
}

// A leading question mark is skipped and the name must be exactly token. A repeated parameter is
// refused even when both values agree, and percent escapes are not decoded. The value must itself
// be valid token text, so short or uppercase values give nothing.
INSTANTIATE_TEST_SUITE_P(
    Queries, TokenFromQueryTest,
    ::testing::Values(FindCase{"Alone", "token=" + kToken, kToken},
                      FindCase{"WithQuestionMark", "?token=" + kToken, kToken},
                      FindCase{"AmongOthers", "a=1&token=" + kToken + "&b", kToken},
                      FindCase{"Empty", "", std::nullopt},
                      FindCase{"NoToken", "a=1&b=2", std::nullopt},
                      FindCase{"EmptyValue", "token=", std::nullopt},
                      FindCase{"NoValue", "token", std::nullopt},
                      FindCase{"Twice", "token=" + kToken + "&token=" + kToken, std::nullopt},
                      FindCase{"OtherName", "tokens=" + kToken, std::nullopt},
                      FindCase{"NameAsValue", "x=token&y=" + kToken, std::nullopt},
                      FindCase{"PercentEncoded", "token=%30" + kToken.substr(1), std::nullopt},
                      FindCase{"TooShort", "token=" + kToken.substr(1), std::nullopt},
                      FindCase{"Capitals", "token=ABCDEF" + kToken.substr(6), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class TokenFromCookieTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(TokenFromCookieTest, FindsTheQuillonCookie) {
  EXPECT_EQ(TokenFromCookie(GetParam().text), GetParam().token);
}

// The name must be exactly quillon_token, with or without a space after each semicolon.
// Surrounding double quotes are removed, but a lone opening quote is refused. Unlike the query, a
// repeated cookie is not refused: the first one wins. In x=quillon_token=... the cookie is named
// x, so nothing is found.
INSTANTIATE_TEST_SUITE_P(
    Cookies, TokenFromCookieTest,
    ::testing::Values(FindCase{"Alone", "quillon_token=" + kToken, kToken},
                      FindCase{"AmongOthers", "a=b; quillon_token=" + kToken + "; c=d", kToken},
                      FindCase{"NoSpaces", "a=b;quillon_token=" + kToken + ";c=d", kToken},
                      FindCase{"Quoted", "quillon_token=\"" + kToken + "\"", kToken},
                      FindCase{"FirstOfTwo",
                               "quillon_token=" + kToken + "; quillon_token=" + WithLast('0'),
                               kToken},
                      FindCase{"Empty", "", std::nullopt},
                      FindCase{"OtherCookies", "a=b; c=d", std::nullopt},
                      FindCase{"OtherName", "quillon_token2=" + kToken, std::nullopt},
                      FindCase{"NameInValue", "x=quillon_token=" + kToken, std::nullopt},
                      FindCase{"Garbage", "quillon_token=" + kToken.substr(2) + "zz", std::nullopt},
                      FindCase{"OneQuote", "quillon_token=\"" + kToken, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The Secure attribute is appended only when the second argument is true.
TEST(TokenSetCookieTest, KeepsTheCookieFromScriptsAndOtherSites) {
  EXPECT_EQ(TokenSetCookie(kToken),
            "quillon_token=" + kToken + "; HttpOnly; SameSite=Strict; Path=/");
  EXPECT_EQ(TokenSetCookie(kToken, true),
            "quillon_token=" + kToken + "; HttpOnly; SameSite=Strict; Path=/; Secure");
}

TEST(TokenSetCookieTest, WhatTheBrowserSendsBackIsFound) {
  const std::string setCookie = TokenSetCookie(kToken);
  // A browser sends back only the name=value pair, which is everything before the first semicolon,
  // and it must still be found among other cookies.
  const std::string cookie = setCookie.substr(0, setCookie.find(';'));
  EXPECT_EQ(TokenFromCookie("theme=dark; " + cookie), kToken);
}

}  // namespace
}  // namespace quillon::web
