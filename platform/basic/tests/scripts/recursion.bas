' Unbounded recursion ends with error 28 instead of a crash
Function Down(n)
    Down = Down(n + 1)
End Function

Sub Main()
    Debug.Print "start"
    x = Down(1)
End Sub
