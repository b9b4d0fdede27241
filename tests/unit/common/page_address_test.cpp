#include "common/page_address.h"

#include <gtest/gtest.h>

namespace {

TEST(PageAddress, KeepsSchemeHostPortPathAndParameterNamesOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://example.com/search?q=secret&lang=en#results",
         "https://example.com/search?q=&lang="},
        {"https://user:pass@example.com:8443/a/b", "https://example.com:8443/a/b"},
        {"https://me@example.com", "https://example.com"},
        {"HTTPS://Example.com", "https://Example.com"},
        {"https://example.com", "https://example.com"},
        {"https://example.com?q=1", "https://example.com?q="},
        {"https://example.com#frag", "https://example.com"},
        {"http://[2001:db8::1]:8080/p?x=1", "http://[2001:db8::1]:8080/p?x="},
        {"http://u:p@[::1]/", "http://[::1]/"},
        {"https://example.com/?secret", "https://example.com/"},
        {"https://example.com/?=v&&a=1&b", "https://example.com/?a="},
        {"https://example.com/caf%C3%A9?na%20me=v%20al", "https://example.com/caf%C3%A9?na%20me="},
        {"https://example.com/p#a?b=c", "https://example.com/p"},
        {"file:///home/ann/report.pdf", "file:///home/ann/report.pdf"},
        {"file:///tmp/form.html?name=Ann#x", "file:///tmp/form.html?name="},
        {"data:text/html;base64,PGI+c2VjcmV0PC9iPg==", "data:"},
        {"mailto:ann@example.com?subject=hi", "mailto:"},
        {"javascript:alert(document.cookie)", "javascript:"},
        {"about:blank", "about:blank"},
        {"about:preferences#privacy", "about:preferences"},
        {"blob:https://example.com/1c2d?x=y", "blob:https://example.com/1c2d?x="},
        {"view-source:https://a.example/?q=z", "view-source:https://a.example/?q="},
        {"/relative/path?token=abc#f", "/relative/path?token="},
        {"", ""},
    };
    for (const auto& [address, shortened] : cases)
        EXPECT_EQ(page_address::withoutUserContent(address), shortened) << address;
}

TEST(PageAddress, ShortensEveryAddressInsideText) {
    const std::pair<const char*, const char*> cases[] = {
        {"Open https://example.com/s?q=secret now", "Open https://example.com/s?q= now"},
        {"a http://x.example/#f b https://y.example/?k=v",
         "a http://x.example/ b https://y.example/?k="},
        {"no address here", "no address here"},
        {"://not-an-address?x=1", "://not-an-address?x=1"},
        {"9://x?y=1", "9://x?y=1"},
        {"<https://example.com/?q=v>", "<https://example.com/?q="},
    };
    for (const auto& [text, shortened] : cases)
        EXPECT_EQ(page_address::shortenAddressesIn(text), shortened) << text;
}

} // namespace
