' The contract's failing calls from VBScript, as docs/objects.md lists them:
' each row's VBScript call is run and must raise the documented Err.Number,
' and the module's own failures come with no source and no description (no
' error object). A companion failure comes first, so that an error object
' left on the thread would show.
'   cscript contract_failures.vbs OBJECTS.md CATALOGUE
Option Explicit
Dim failures : failures = 0
Sub Check(name, cond)
    If cond Then
        WScript.Echo "ok " & name
    Else
        WScript.Echo "FAIL " & name
        failures = failures + 1
    End If
End Sub

Dim fso, cat, rs, e, ctx, col, r
Set fso = CreateObject("Scripting.FileSystemObject")
Set cat = CreateObject("Comobjs.Catalogues.1")
Set rs = cat.Load(WScript.Arguments(1))
Set e = rs.Item(1)
Set ctx = CreateObject("Orvex.ComObjInit.1")
Set col = CreateObject("Orvex.Collector.1")

' Runs the statement of one row; the text is the row's, verbatim (Wine's
' VBScript has no Execute, so the cases are spelled out here). Sets
' known (a global: the statement's error leaves the sub at once).
Dim known
Sub Run(statement)
    known = True
    Select Case statement
    Case "Set r = rs.IDFind(999)": Set r = rs.IDFind(999)
    Case "Set r = rs.NameFind(""nosuch"")": Set r = rs.NameFind("nosuch")
    Case "Set r = rs.IDFindAll(999)": Set r = rs.IDFindAll(999)
    Case "Set r = rs.NameFindAll(""nosuch"")": Set r = rs.NameFindAll("nosuch")
    Case "Set r = rs.Item(99)": Set r = rs.Item(99)
    Case "Set r = rs.Item(0)": Set r = rs.Item(0)
    Case "rs.Add Nothing": rs.Add Nothing
    Case "rs.Add ctx": rs.Add ctx
    Case "e.Name = ""x""": e.Name = "x"
    Case "rs.Count = 2": rs.Count = 2
    Case "Set r = col.Item(1)": Set r = col.Item(1)
    Case "col.GetIDispatchByName ""x"", r": col.GetIDispatchByName "x", r
    Case Else: known = False
    End Select
End Sub

' Cell i (from 0) of a table row, without its backquotes.
Function Cell(parts, i)
    Dim t
    t = Trim(parts(i + 1))
    If Left(t, 1) = "`" Then t = Mid(t, 2, InStr(2, t, "`") - 2)
    Cell = t
End Function

Dim page, lines, line, inTable, rows, parts, statement, documented, number, ran
page = fso.OpenTextFile(WScript.Arguments(0)).ReadAll
lines = Split(Replace(page, vbCr, ""), vbLf)
inTable = False
rows = 0
For Each line In lines
    If line = "<!-- failures -->" Then
        inTable = True
    ElseIf line = "<!-- end -->" Then
        inTable = False
    ElseIf inTable And Left(line, 3) = "| `" Then
        parts = Split(line, "|")
        statement = Cell(parts, 0)
        documented = Cell(parts, 2)
        rows = rows + 1
        number = CLng(documented)
        ' A companion failure first: its error object must not reach the next call.
        On Error Resume Next
        Set r = cat.Load(fso.BuildPath(fso.GetParentFolderName(WScript.Arguments(1)), "missing.ini"))
        Err.Clear
        Run statement
        ran = known
        Check statement & ": Err.Number " & documented & " (got &H" & Hex(Err.Number) & ")", ran And Err.Number = number
        If number < 0 Then
            Check statement & ": no source, no description", Err.Source = "" And Err.Description = ""
        End If
        On Error GoTo 0
        If Not ran Then WScript.Echo "  (this script has no case for the row)"
    End If
Next
Check "the page lists the failing calls (" & rows & " rows)", rows >= 10
WScript.Echo "END " & failures
WScript.Quit failures
