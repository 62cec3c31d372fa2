#include "VantorellCore/Recognition/RecognitionModule.h"

#include "VantorellCore/Recognition/RecognitionError.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantorell;

// Without the module nothing can be read, and the error says which file is missing; nothing
// crashes. With it (found on the test program's run path, as the program finds it beside itself)
// the engine and the decoder answer through the interface.
TEST(RecognitionModuleTest, AMissingModuleIsAClearErrorAndTheBuiltOneReads) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QString failure;
    EXPECT_EQ(RecognitionModule::open({folder.path()}, false, failure), nullptr);
    const RecognitionError missing =
        RecognitionError::moduleUnavailable(QString::fromLatin1(RecognitionModule::fileName), failure);
    EXPECT_EQ(missing.kind(), RecognitionError::Kind::moduleUnavailable);
    EXPECT_EQ(missing.message(), QStringLiteral("Text recognition needs libvantorell-recognition.so, which "
                                                "could not be loaded (libvantorell-recognition.so was not "
                                                "found)."));

    QFile broken(folder.filePath(QString::fromLatin1(RecognitionModule::fileName)));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a shared library");
    broken.close();
    EXPECT_EQ(RecognitionModule::open({folder.path()}, false, failure), nullptr);
    EXPECT_TRUE(failure.contains(broken.fileName())) << failure.toStdString();

    RecognitionModule* module = RecognitionModule::open({}, true, failure);
    ASSERT_NE(module, nullptr) << failure.toStdString();
    EXPECT_EQ(&RecognitionModule::shared(), module) << "the same module, opened once";
    QImage blank(64, 32, QImage::Format_Grayscale8);
    blank.fill(255);
    QList<RecognizedLine> lines;
    EXPECT_EQ(module->readLines(blank, 96, {}, true, lines), RecognitionModule::Outcome::read);
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(module->readLines(blank, 96, {QString(), QStringLiteral("xx_missing")}, true, lines),
              RecognitionModule::Outcome::languageDataUnavailable);
    EXPECT_TRUE(module->readBarcodes(blank, false).empty());
}
