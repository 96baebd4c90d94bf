' Procedures: ByRef and ByVal, Optional with defaults, ParamArray, named arguments
Private counter As Long

Sub Bump(ByRef x As Long, ByVal y As Long)
    x = x + 1
    y = y + 1
End Sub

Function Greet(name As String, Optional greeting As String = "Hello", Optional punct) As String
    If IsMissing(punct) Then punct = "!"
    Greet = greeting & ", " & name & punct
End Function

Function Fact(n As Integer) As Double
    If n <= 1 Then Fact = 1 Else Fact = n * Fact(n - 1)
End Function

Function Total(ParamArray items()) As Double
    Dim v
    For Each v In items
        Total = Total + v
    Next
End Function

Sub Count()
    counter = counter + 1
End Sub

Sub Main()
    Dim a As Long, b As Long
    a = 1: b = 1
    Bump a, b
    Debug.Print a; b
    Call Bump(a, (b))
    Debug.Print a; b
    Debug.Print Greet("World")
    Debug.Print Greet("Ann", "Hi")
    Debug.Print Greet(greeting:="Bye", name:="Bob", punct:="?")
    Debug.Print Fact(10)
    Debug.Print Total(1, 2, 3.5)
    Count
    Count
    Debug.Print counter
End Sub
