# The guide's code excerpts are copied from the files they name, so a reader can open them.
# A fenced block right after a line `<!-- from: PATH -->` (PATH from the source tree) must
# stand in that file as whole lines, leading and trailing blank lines aside; any other
# fenced block but a shell one (`sh`) fails, so no excerpt goes unchecked.
# Run with -DROOT=<source tree> -DGUIDE=<the guide>.
cmake_minimum_required(VERSION 3.24)

# Checks the markdown `text`; sets `out_failures` to one line per fault and `out_count` to
# the number of excerpts checked.
function(check_excerpts text root name out_failures out_count)
    set(failures "")
    set(count 0)
    set(fence "```")
    set(rest "\n${text}")
    set(line 0)
    while(TRUE)
        string(FIND "${rest}" "\n${fence}" open)
        if(open EQUAL -1)
            break()
        endif()
        string(SUBSTRING "${rest}" 0 ${open} before)
        math(EXPR start "${open} + 1")
        string(SUBSTRING "${rest}" ${start} -1 rest)
        # The line number of the opening fence in the guide.
        string(REGEX MATCHALL "\n" breaks "${before}\n")
        list(LENGTH breaks lines)
        math(EXPR line "${line} + ${lines}")
        string(FIND "${rest}" "\n" eol)
        if(eol EQUAL -1)
            string(APPEND failures "  ${name}:${line}: a fence that opens no block\n")
            break()
        endif()
        string(SUBSTRING "${rest}" 0 ${eol} info)
        string(LENGTH "${fence}" fence_length)
        string(SUBSTRING "${info}" ${fence_length} -1 language)
        string(STRIP "${language}" language)
        string(SUBSTRING "${rest}" ${eol} -1 rest)
        string(FIND "${rest}" "\n${fence}" close)
        if(close EQUAL -1)
            string(APPEND failures "  ${name}:${line}: a block that is never closed\n")
            break()
        endif()
        string(SUBSTRING "${rest}" 1 ${close} block)
        math(EXPR close_start "${close} + 1")
        string(SUBSTRING "${rest}" ${close_start} -1 rest)
        # Past the closing fence's line, so that the next search starts at a line of its own.
        string(FIND "${rest}" "\n" eol)
        if(eol EQUAL -1)
            set(rest "")
        else()
            string(SUBSTRING "${rest}" ${eol} -1 rest)
        endif()
        string(REGEX MATCHALL "\n" breaks "${block}")
        list(LENGTH breaks block_lines)
        math(EXPR after_line "${line} + ${block_lines} + 1")
        set(this_line ${line})
        set(line ${after_line})

        # The marker is the line right before the fence.
        string(FIND "${before}" "\n" last_break REVERSE)
        math(EXPR marker_start "${last_break} + 1")
        string(SUBSTRING "${before}" ${marker_start} -1 marker)
        string(STRIP "${marker}" marker)
        if(NOT marker MATCHES "^<!-- from: ([^ ]+) -->$")
            if(NOT language STREQUAL "sh")
                string(APPEND failures "  ${name}:${this_line}: a block that names no file it is copied from\n")
            endif()
            continue()
        endif()
        set(path "${CMAKE_MATCH_1}")
        math(EXPR count "${count} + 1")
        if(NOT EXISTS "${root}/${path}" OR IS_DIRECTORY "${root}/${path}")
            string(APPEND failures "  ${name}:${this_line}: ${path} does not exist\n")
            continue()
        endif()
        string(REGEX REPLACE "^([ \t]*\n)+" "" block "${block}")
        string(REGEX REPLACE "(\n[ \t]*)+$" "" block "${block}")
        file(READ "${root}/${path}" source)
        string(FIND "\n${source}\n" "\n${block}\n" found)
        if(found EQUAL -1)
            string(APPEND failures "  ${name}:${this_line}: the block is not in ${path} as it stands\n")
        endif()
    endwhile()
    set(${out_failures} "${failures}" PARENT_SCOPE)
    set(${out_count} ${count} PARENT_SCOPE)
endfunction()

# The check itself first, on small guides that quote this file: a check that lets a
# changed excerpt pass would keep a stale guide green. Each fixture is written on one
# line, so that none of its lines stands in this file as a whole line by accident.
file(RELATIVE_PATH self "${ROOT}" "${CMAKE_CURRENT_LIST_FILE}")
set(f "```")
set(case_names "copied with blank lines around" "a changed line" "part of a line" "a file that is not there"
    "an unmarked block" "a shell block needs no file")
set(case_texts
    "Text\n<!-- from: ${self} -->\n${f}cmake\n\n# Run with -DROOT=<source tree> -DGUIDE=<the guide>.\ncmake_minimum_required(VERSION 3.24)\n\n${f}\nMore text\n"
    "<!-- from: ${self} -->\n${f}cmake\ncmake_minimum_required(VERSION 3.25)\n${f}\n"
    "<!-- from: ${self} -->\n${f}cmake\ncmake_minimum_required(VERSION\n${f}\n"
    "<!-- from: tests/no_such_file.cmake -->\n${f}cmake\ncmake_minimum_required(VERSION 3.24)\n${f}\n"
    "${f}cpp\nint main() {}\n${f}\n"
    "${f}sh\nscripts/test.sh\n${f}\n")
set(case_faults 0 1 1 1 1 0)
foreach(i RANGE 5)
    list(GET case_names ${i} case)
    list(GET case_texts ${i} text)
    list(GET case_faults ${i} expected)
    check_excerpts("${text}" "${ROOT}" fixture faults checked)
    string(REGEX MATCHALL "\n" fault_lines "${faults}")
    list(LENGTH fault_lines found)
    if(NOT found EQUAL expected)
        message(FATAL_ERROR "The excerpt check is wrong on \"${case}\": ${found} faults, not ${expected}\n${faults}")
    endif()
endforeach()

file(READ "${GUIDE}" guide)
file(RELATIVE_PATH guide_name "${ROOT}" "${GUIDE}")
check_excerpts("${guide}" "${ROOT}" "${guide_name}" failures checked)
if(checked EQUAL 0)
    string(APPEND failures "  ${guide_name}: no excerpt names its file\n")
endif()
if(failures)
    message(FATAL_ERROR "Excerpts of the guide that do not match their files:\n${failures}")
endif()
message(STATUS "${checked} excerpts match their files")
