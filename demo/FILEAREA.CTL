% FILEAREA.CTL of the Tavrin demo BBS (Maximus 3.xx syntax).
% The areas are grouped in two file divisions; Tavrin puts a new area right behind the
% FileDivisionBegin line of the division typed in its form. Inside a division Maximus puts the
% division's name in front of each area's own: the areas here are games.dos, games.os2 and
% utils.arc.

FileDivisionBegin games Demo games.bbs Games for DOS and OS/2

FileArea dos
    ACS       Demo
    Desc      DOS games
    Download  files/games/dos/
    Upload    files/upload/
End FileArea

FileArea os2
    ACS       Demo
    Desc      OS/2 games
    Download  files/games/os2/
    Upload    files/upload/
End FileArea

FileDivisionEnd

FileDivisionBegin utils Demo utils.bbs Utilities and archivers

FileArea arc
    ACS       Demo
    Desc      Archivers and packers
    Download  files/utils/arc/
    Upload    files/upload/
End FileArea

FileDivisionEnd

