/*
 * Reads and writes the game's counted data tables. The reader walks a byte range record by record
 * through a caller's callback and turns any failure into one error that names the table. The
 * writer puts prepared records behind their count. The shadow material id shared with the
 * character load also lives here.
 */
#include "Game/core/GameParts.h"

#include <cstring>

#include "framework/Exceptions.h"
#include "libs/ombric/Errors.h"

uint32_t gCharacterShadowMaterial = 0;

void ReadDataTable(const std::string& fileName, const char* data, int32_t length,
                   const std::function<void(CRecordReader&)>& readRecord) {
    if (!data || length < 0) throw CRuntimeError("Data table " + fileName + " is missing or could not be read.");
    CRecordReader reader(data, data + length);
    try {
        // The count is read unsigned and cast, so any value above INT32_MAX becomes negative and
        // is rejected; for example, 0xFFFFFFFF becomes -1.
        const int32_t count = static_cast<int32_t>(reader.U32("the record count"));
        if (count < 0) throw CRuntimeError("negative record count " + std::to_string(count));
        // Without a reader it returns early, so leftover bytes are not checked.
        if (!readRecord) return;
        for (int32_t i = 0; i < count; ++i) readRecord(reader);
        // The records must use up the range exactly.
        if (reader.Left() != 0)
            throw CRuntimeError(std::to_string(reader.Left()) + " bytes left after " + std::to_string(count) +
                                " records");
    } catch (const ombric::CScriptException&) {
        // A record's script that does not compile or link: the compiler's own
        // error, which names the script and the line; the table is sound.
        throw;
    } catch (const CExceptionBase& error) {
        // This also wraps errors thrown by the callback and by the leftover check. Script errors
        // are caught by the earlier clause, so they leave unchanged.
        throw CRuntimeError("Data table " + fileName + " is damaged: " + error.Message());
    } catch (const std::exception& error) {
        throw CRuntimeError("Data table " + fileName + " is damaged: " + error.what());
    }
}

std::vector<char> MakeDataTable(const std::vector<std::vector<char>>& records) {
    CRecordWriter writer;
    // The count is written as a U32 to match the reader. Record bytes are copied raw, so each
    // record must already be in the layout that readRecord expects.
    writer.U32(static_cast<uint32_t>(records.size()));
    for (const auto& record : records) writer.Raw(record.data(), record.size());
    return std::move(writer.data);
}
