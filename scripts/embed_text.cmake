# cmake -DINPUT=<text file> -DOUTPUT=<cpp file> [-DNAME=<variable> -DHEADER=<header>] -P embed_text.cmake
# Writes the file's bytes as a char array so the text needs no escaping and keeps its exact length.
if(NOT DEFINED NAME)
    set(NAME kBuiltinLexicon)
    set(HEADER lexicon/builtin_lexicon.h)
endif()
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR byte_count "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){24})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n"
    "#include \"${HEADER}\"\n\n"
    "namespace tavo::core {\nnamespace {\nconst char kBytes[] = {\n${bytes}'\\0'};\n}  // namespace\n\n"
    "const std::string_view ${NAME}(kBytes, ${byte_count});\n}  // namespace tavo::core\n")
