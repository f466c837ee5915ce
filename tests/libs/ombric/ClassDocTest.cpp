// The XML manual of the exported classes, byte for byte in Windows-1250.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/VmTestSupport.h"

namespace ombric::test {
namespace {

// Expected block for the built-in string class, kept byte for byte. Any change the writer makes to
// a method, parameter or description must be mirrored here. The raw \x escapes stay as written, so
// the comparison checks the exact Windows-1250 bytes and not a re-encoded form.
const char kStringClass[] =
    "<class name=\"string\">\n"
    "\t<section description=\"Queries\">\n"
    "\t\t<method name=\"Length\" return=\"int\">\n"
    "\t\t\t<description>Length of the string.</description>\n"
    "\t\t</method>\n"
    "\t</section>\n"
    "\t<section description=\"Substrings\">\n"
    "\t\t<method name=\"Left\" return=\"string\">\n"
    "\t\t\t<description>Prefix of the string.</description>\n"
    "\t\t\t<param type=\"int\" name=\"nCount\">How many characters should be taken. Negative number or a number "
    "higher than the string's length will cause to return the whole string.</param>\n"
    "\t\t</method>\n"
    "\t\t<method name=\"Right\" return=\"string\">\n"
    "\t\t\t<description>Suffix of the string.</description>\n"
    "\t\t\t<param type=\"int\" name=\"nCount\">How many characters should be taken from the end. Negative number or "
    "a number higher than the string's length will cause to return the whole string.</param>\n"
    "\t\t</method>\n"
    "\t\t<method name=\"Mid\" return=\"string\">\n"
    "\t\t\t<description>Obtains a substring from the middle.</description>\n"
    "\t\t\t<param type=\"int\" name=\"iFirst\">Position of first character to be taken.</param>\n"
    "\t\t\t<param type=\"int\" name=\"nCount\">How many characters should be taken beginning from "
    "<code>iFirst</code>. Ko\xbeko znakov sa m\xe1 zobra\x9d. Negative number or a number higher that the string's "
    "length will result in taking the whole suffix starting at position <code>iFirst</code>.</param>\n"
    "\t\t</method>\n"
    "\t</section>\n"
    "</class>\n";

// Expected block for Creature, including two sections with the same title and parameters written
// without a name. One section title is split into two adjacent literals because a hex escape
// consumes every hex digit after it. Written directly before "dy", the escape would swallow the d
// into its value. The compiler joins the two pieces back into one string.
const char kCreatureClass[] =
    "<class name=\"Creature\">\n"
    "\t<classinfo>Tvor <b>v hre</b>.</classinfo>\n"
    "\t<section description=\"Vlastnosti\">\n"
    "\t\t<prop name=\"hp\" type=\"int\">\n"
    "\t\t\t<description>\x8eivoty tvora.</description>\n"
    "\t\t</prop>\n"
    "\t\t<prop name=\"speed\" type=\"float\">\n"
    "\t\t\t<description>Speed in m/s.</description>\n"
    "\t\t</prop>\n"
    "\t\t<prop name=\"ratio\" type=\"float\">\n"
    "\t\t\t<description>A double.</description>\n"
    "\t\t</prop>\n"
    "\t\t<prop name=\"name\" type=\"string\">\n"
    "\t\t\t<description>Meno.</description>\n"
    "\t\t</prop>\n"
    "\t\t<prop name=\"target\" type=\"object\">\n"
    "\t\t\t<description>Any object.</description>\n"
    "\t\t</prop>\n"
    "\t\t<prop name=\"leader\" type=\"Creature\">\n"
    "\t\t\t<description>The leading creature.</description>\n"
    "\t\t</prop>\n"
    "\t</section>\n"
    "\t<section description=\"Met\xf3"
    "dy\">\n"
    "\t\t<method name=\"Zero\" return=\"int\">\n"
    "\t\t\t<description>Seven.</description>\n"
    "\t\t\t<return>Always 7.</return>\n"
    "\t\t</method>\n"
    "\t\t<method name=\"One\" return=\"int\">\n"
    "\t\t\t<description>Adds one.</description>\n"
    "\t\t\t<param type=\"int\" name=\"a\">The number.</param>\n"
    "\t\t</method>\n"
    "\t\t<method name=\"Two\" return=\"float\">\n"
    "\t\t\t<description>Product.</description>\n"
    "\t\t\t<param type=\"int\" name=\"a\">Factor.</param>\n"
    "\t\t\t<param type=\"float\"/>\n"
    "\t\t</method>\n"
    "\t\t<method name=\"Three\" return=\"string\">\n"
    "\t\t\t<description>Repeats.</description>\n"
    "\t\t\t<param type=\"string\"/>\n"
    "\t\t\t<param type=\"int\"/>\n"
    "\t\t\t<param type=\"bool\"/>\n"
    "\t\t</method>\n"
    "\t\t<method name=\"Four\" return=\"bool\">\n"
    "\t\t\t<description>Compares.</description>\n"
    "\t\t\t<param type=\"float\"/>\n"
    "\t\t\t<param type=\"float\"/>\n"
    "\t\t\t<param type=\"int\"/>\n"
    "\t\t\t<param type=\"int\"/>\n"
    "\t\t</method>\n"
    "\t\t<method name=\"Five\" return=\"string\">\n"
    "\t\t\t<description>Strings and objects.</description>\n"
    "\t\t\t<param type=\"string\"/>\n"
    "\t\t\t<param type=\"string\"/>\n"
    "\t\t\t<param type=\"string\"/>\n"
    "\t\t\t<param type=\"Creature\"/>\n"
    "\t\t\t<param type=\"object\"/>\n"
    "\t\t</method>\n"
    "\t\t<method name=\"Six\" return=\"int\">\n"
    "\t\t\t<description>Digits.</description>\n"
    "\t\t\t<param type=\"int\"/>\n"
    "\t\t\t<param type=\"int\"/>\n"
    "\t\t\t<param type=\"int\"/>\n"
    "\t\t\t<param type=\"int\"/>\n"
    "\t\t\t<param type=\"int\"/>\n"
    "\t\t\t<param type=\"int\"/>\n"
    "\t\t</method>\n"
    "\t\t<method name=\"Seven\" return=\"float\">\n"
    "\t\t\t<description>Sum.</description>\n"
    "\t\t\t<param type=\"float\"/>\n"
    "\t\t\t<param type=\"float\"/>\n"
    "\t\t\t<param type=\"float\"/>\n"
    "\t\t\t<param type=\"float\"/>\n"
    "\t\t\t<param type=\"float\"/>\n"
    "\t\t\t<param type=\"float\"/>\n"
    "\t\t\t<param type=\"float\"/>\n"
    "\t\t</method>\n"
    "\t\t<method name=\"Eight\" return=\"int\">\n"
    "\t\t\t<description>Everything.</description>\n"
    "\t\t\t<param type=\"int\"/>\n"
    "\t\t\t<param type=\"float\"/>\n"
    "\t\t\t<param type=\"float\"/>\n"
    "\t\t\t<param type=\"bool\"/>\n"
    "\t\t\t<param type=\"string\"/>\n"
    "\t\t\t<param type=\"string\"/>\n"
    "\t\t\t<param type=\"Creature\"/>\n"
    "\t\t\t<param type=\"int\"/>\n"
    "\t\t</method>\n"
    "\t</section>\n"
    "\t<section description=\"Vlastnosti\">\n"
    "\t\t<method name=\"Hurt\" return=\"void\">\n"
    "\t\t\t<description>Loses hit points.</description>\n"
    "\t\t\t<param type=\"int\"/>\n"
    "\t\t</method>\n"
    "\t\t<method name=\"Leader\" return=\"Creature\">\n"
    "\t\t\t<description>The leader.</description>\n"
    "\t\t</method>\n"
    "\t\t<method name=\"Call\" return=\"int\">\n"
    "\t\t\t<description>Runs the callback.</description>\n"
    "\t\t</method>\n"
    "\t</section>\n"
    "\t<section description=\"Ostatn\xe9\">\n"
    "\t\t<method name=\"Count\" return=\"int\">\n"
    "\t\t\t<description>Counts its arguments.</description>\n"
    "\t\t\t<param type=\"...\"/>\n"
    "\t\t</method>\n"
    "\t</section>\n"
    "</class>\n";

// Hero and Stone share one literal because the writer emits them one after the other. Hero's block
// ends right before Stone's opening tag, and OneClassByName relies on that to cut out Hero alone.
const char kHeroAndStone[] =
    "<class name=\"Hero\">\n"
    "\t<inherits class=\"Creature\"/>\n"
    "\t<section description=\"Members\">\n"
    "\t\t<prop name=\"level\" type=\"int\">\n"
    "\t\t\t<description>Level.</description>\n"
    "\t\t</prop>\n"
    "\t\t<prop name=\"hp2\" type=\"int\">\n"
    "\t\t\t<description>A base member through the derived class.</description>\n"
    "\t\t</prop>\n"
    "\t\t<method name=\"Greet\" return=\"string\">\n"
    "\t\t\t<description>Greets.</description>\n"
    "\t\t</method>\n"
    "\t\t<method name=\"Zero\" return=\"int\">\n"
    "\t\t\t<description>Seventy.</description>\n"
    "\t\t</method>\n"
    "\t</section>\n"
    "</class>\n"
    "<class name=\"Stone\">\n"
    "\t<section description=\"Members\">\n"
    "\t\t<prop name=\"weight\" type=\"int\">\n"
    "\t\t\t<description>Weight.</description>\n"
    "\t\t</prop>\n"
    "\t</section>\n"
    "</class>\n";

// Reuses VmTest as is; the tests here only read the manual that the class registry produces.
class ClassDocumentation : public VmTest {};

// Checks the whole manual twice against the same expected bytes: once as the returned text and
// once as the file written to disk.
TEST_F(ClassDocumentation, ManualOfTheTestClasses) {
    // The expected text is the XML declaration, the stylesheet line and the manual header, then
    // the class blocks in the order string, Creature, Hero, Stone, then the closing tag with no
    // newline after it. A different class order or a trailing newline fails the comparison.
    const std::string expected = std::string(
                                     "<?xml version=\"1.0\" encoding=\"Windows-1250\"?>\n"
                                     "<?xml-stylesheet type=\"text/xsl\" href=\"ombricManual.xsl\"?>\n"
                                     "<manual project=\"Dornvale\">\n") +
                                 kStringClass + kCreatureClass + kHeroAndStone + "</manual>";
    EXPECT_EQ(ClassManualText(), expected);

    // The file goes into the system temp directory under a fixed name and is read back in binary
    // mode. Newline translation therefore cannot add or hide a carriage return, and the comparison
    // sees the bytes exactly as WriteClassManual wrote them.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "ombric_manual_test.xml";
    ASSERT_TRUE(WriteClassManual(file.string()));
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), expected);
    // Deletes the file written above, so the fixed name is free for the next run.
    std::filesystem::remove(file);
}

// WriteClassXml appends to the string it is given rather than replacing it, which is why the
// leading "before" line survives. A name with no registered class appends nothing.
TEST_F(ClassDocumentation, OneClassByName) {
    std::string text = "before\n";
    CClassRegistry::WriteClassXml("Hero", text);
    CClassRegistry::WriteClassXml("Nobody", text);
    // Expected is "before\n" followed by the Hero block alone. find returns where Stone's opening
    // tag starts, and substr(0, that position) keeps everything up to and including Hero's closing
    // tag and its newline.
    EXPECT_EQ(
        text,
        "before\n" + std::string(kHeroAndStone).substr(0, std::string(kHeroAndStone).find("<class name=\"Stone\">")));
}

}  // namespace
}  // namespace ombric::test
