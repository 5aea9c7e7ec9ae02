// What a command loads as it starts: libofx (and the SGML library under it) only when an OFX
// statement is read.
#include <stdlib.h>

#include "tests/commands/commands_support.h"

namespace zx::test {
namespace {

// The program run with the dynamic loader naming every library it loads on standard error.
Ran withLoaderLog(CommandTest& t, const std::vector<std::string>& args) {
  ::setenv("LD_DEBUG", "files", 1);
  Ran r = t.run(args);
  ::unsetenv("LD_DEBUG");
  return r;
}

using StartupTest = CommandTest;

TEST_F(StartupTest, LibofxIsLoadedOnlyToReadAnOfxStatement) {
  make({});
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"help"}, {"export", "CHECKS.DBF"}, {"verify", "CHECKS.DBF"}}) {
    Ran r = withLoaderLog(*this, args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_NE(r.err.find("libc.so"), std::string::npos) << "no loader log: " << r.err;
    EXPECT_EQ(r.err.find("libofx"), std::string::npos) << args[0];
  }
  file("S.OFX",
       "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
       "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n<OFX>\n</OFX>\n");
  Ran ofx = withLoaderLog(*this, {"statement", "CHECKS.DBF", "S.OFX"});
  EXPECT_NE(ofx.err.find("libofx"), std::string::npos) << ofx.err;
}

}  // namespace
}  // namespace zx::test
