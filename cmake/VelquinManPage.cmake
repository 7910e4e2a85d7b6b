# Writes a manual page from a program's --help text (run as `cmake -P`): NAME from NAME and SUMMARY, the usage
# line as SYNOPSIS, the whole help text unfilled as DESCRIPTION, then FILES and SEE ALSO. Variables: PROGRAM (the
# command, a list), NAME, SUMMARY, VERSION, DATE, SHOWN_AS (the name the help text uses for the program, replaced
# by NAME), SEE_ALSO, OUT.
execute_process(COMMAND ${PROGRAM} --help
    OUTPUT_VARIABLE help
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help ended with ${result}")
endif()
if(SHOWN_AS)
    string(REPLACE "${SHOWN_AS}" "${NAME}" help "${help}")
endif()
# roff: a backslash is written \e, a line may not start with a control character, a hyphen in an option is \-.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(REGEX REPLACE "\n+$" "" help "${help}")
string(TOUPPER "${NAME}" title)
set(page ".TH ${title} 1 \"${DATE}\" \"${NAME} ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\n${NAME} \\- ${SUMMARY}\n")
string(APPEND page ".SH DESCRIPTION\n.nf\n${help}\n.fi\n")
string(APPEND page ".SH FILES\n.TP\n.I ~/.local/share/桌宠\n")
string(APPEND page "Settings (pet_config.ini), state, memory and logs (logs/velquin.log, logs/control_panel.log).\n")
if(SEE_ALSO)
    string(APPEND page ".SH SEE ALSO\n")
    set(first TRUE)
    foreach(other IN LISTS SEE_ALSO)
        if(NOT first)
            string(APPEND page ",\n")
        endif()
        string(APPEND page ".BR ${other} (1)")
        set(first FALSE)
    endforeach()
    string(APPEND page "\n")
endif()
file(WRITE "${OUT}" "${page}")
