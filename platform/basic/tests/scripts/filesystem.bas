' The file-system statements and functions with Windows paths as scripts write them,
' and the dialect's error numbers 53, 58, 75 and 76.
Sub Touch(path As String, text As String)
    Dim f As Integer
    f = FreeFile
    Open path For Output As #f
    Print #f, text
    Close #f
End Sub

Sub Main()
    Dim name As String
    MkDir "work"
    MkDir ".\work\sub"
    Touch "work\b.txt", "bee"
    Touch ".\work\a.txt", "a"
    Touch "work\c.log", "log"
    Touch "work\.hidden", "h"
    name = Dir("work\*.txt")
    Do While name <> ""
        Debug.Print "txt: "; name
        name = Dir()
    Loop
    name = Dir("work\", vbDirectory)
    Do While Len(name)
        If name <> "." And name <> ".." Then Debug.Print "all: "; name; GetAttr("work\" & name) Else Debug.Print "dots: "; name
        name = Dir
    Loop
    Debug.Print "hidden: "; Dir("work\.*", vbHidden)
    Debug.Print "none: ["; Dir("work\*.xyz"); "] ["; Dir("nowhere\*.*"); "]"
    FileCopy "work\b.txt", "work\copy.txt"
    Debug.Print "copy"; FileLen("work\copy.txt"); FileLen("WORK\B.TXT")
    Name "work\copy.txt" As "work\sub\moved.txt"
    Debug.Print "moved: "; Dir("work\sub\*"); " "; Dir("work\copy.txt") = ""
    SetAttr "work\a.txt", vbReadOnly
    Debug.Print "attr"; GetAttr("work\a.txt"); (GetAttr("work\sub") And vbDirectory) <> 0
    SetAttr "work\a.txt", vbNormal
    Debug.Print "date ok "; Year(FileDateTime("work\a.txt")) >= 2020
    ChDir "work"
    Debug.Print "in work: "; Dir("a.txt"); " "; Right(CurDir, 5)
    ChDir ".."
    Kill "work\*.txt"
    Debug.Print "left: "; Dir("work\*.*")
    On Error Resume Next
    Kill "work\*.txt"
    Debug.Print "kill none"; Err.Number; Err.Description: Err.Clear
    Name "work\c.log" As "work\sub\moved.txt"
    Debug.Print "name onto"; Err.Number; Err.Description: Err.Clear
    Name "work\gone.log" As "work\x.log"
    Debug.Print "name missing"; Err.Number: Err.Clear
    MkDir "work"
    Debug.Print "mkdir twice"; Err.Number; Err.Description: Err.Clear
    MkDir "nowhere\deeper"
    Debug.Print "mkdir no parent"; Err.Number; Err.Description: Err.Clear
    RmDir "work\sub"
    Debug.Print "rmdir full"; Err.Number: Err.Clear
    ChDir "nowhere"
    Debug.Print "chdir"; Err.Number: Err.Clear
    Dim size As Long
    size = FileLen("work\none.txt")
    Debug.Print "filelen"; Err.Number: Err.Clear
    FileCopy "work\none.txt", "work\x.txt"
    Debug.Print "copy missing"; Err.Number: Err.Clear
    Open "nowhere\x.txt" For Output As #1
    Debug.Print "open in missing folder"; Err.Number: Err.Clear
    On Error GoTo 0
    Kill "work\sub\moved.txt"
    Kill "work\c.log"
    Kill "work\.hidden"
    RmDir "work\sub"
    RmDir "work"
    Debug.Print "gone: ["; Dir("work", vbDirectory); "]"
End Sub
