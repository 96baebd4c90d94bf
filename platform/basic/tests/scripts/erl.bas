' Erl answers the number label of the line that failed (0 on a line after none).
Sub Main()
    Dim x
    On Error GoTo handler
10  x = 1
20  x = x / 0
30  Debug.Print "resumed at 30"
    x = Array(1)(4)
40  Debug.Print "done"
    Err.Raise 5
    Exit Sub
handler:
    Debug.Print "error"; Err.Number; "at"; Erl
    Resume Next
End Sub
